#pragma once

class QObject;

namespace moorline {

// The thread on which every child process is started, watched and read, so that a
// child's output never keeps the calling thread busy. Started on first use. When the
// application object goes away, every object living there is deleted (a run still in
// progress kills its child and reaps it) and the thread is stopped; a later use
// starts it again.
//
// Returns an object that lives on that thread: the parent of everything kept there.
QObject *processThreadHome();

} // namespace moorline
