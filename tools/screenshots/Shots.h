#pragma once
// The pictures of the main window's states and sheets beyond the plain tabs, one function each.

namespace moorline {
class ContainersView;
class MainWindow;
} // namespace moorline

namespace shots {

void saveConsoleAndServiceStates(moorline::MainWindow &window);
void saveSnapshotRefusal(moorline::MainWindow &window);
void saveSeveralSelected(moorline::MainWindow &window, moorline::ContainersView *containers);
void saveFiltered(moorline::MainWindow &window, moorline::ContainersView *containers);
void saveRegistries(moorline::MainWindow &window);
void saveImagePulls(moorline::MainWindow &window);
void saveEditOutcomes(moorline::MainWindow &window, moorline::ContainersView *containers);
void saveDiskSheet(moorline::MainWindow &window);
void saveFixPermissionsSheets(moorline::MainWindow &window);
void saveDiskResult(moorline::MainWindow &window);
void saveSmallWindow(moorline::MainWindow &window);

} // namespace shots
