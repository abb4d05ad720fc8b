// The macOS platform actions: the workspace's file viewer and Terminal, the general pasteboard.
#include "platform/DesktopActions.h"

#include "cli/CommandText.h"
#include "platform/FileViewerPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

#import <AppKit/AppKit.h>

namespace moorline {

namespace {

class MacDesktopActions : public PlatformActions {
  public:
    void showInFileViewer(const QStringList &paths) override
    {
        if (paths.isEmpty())
            return;
        @autoreleasepool {
            NSMutableArray<NSURL *> *urls = [NSMutableArray arrayWithCapacity:paths.size()];
            for (const QString &path : paths)
                [urls addObject:[NSURL fileURLWithPath:path.toNSString()]];
            [[NSWorkspace sharedWorkspace] activateFileViewerSelectingURLs:urls];
        }
    }

    void openTerminal() override
    {
        @autoreleasepool {
            NSURL *terminal =
                [[NSWorkspace sharedWorkspace] URLForApplicationWithBundleIdentifier:@"com.apple.Terminal"];
            if (terminal)
                [[NSWorkspace sharedWorkspace]
                    openApplicationAtURL:terminal
                           configuration:[NSWorkspaceOpenConfiguration configuration]
                       completionHandler:nil];
        }
    }

    bool openTerminalRunning(const QStringList &command) override
    {
        if (command.isEmpty())
            return false;
        // Terminal runs scripts, not argument vectors: a private .command file whose one
        // line is the command with every word quoted, then removes itself.
        QTemporaryFile script(QDir::tempPath() + QStringLiteral("/moorline-shell-XXXXXX.command"));
        script.setAutoRemove(false);
        if (!script.open())
            return false;
        const QByteArray text = "#!/bin/sh\nrm -f \"$0\"\nexec " + shellQuoted(command).toUtf8() + "\n";
        if (script.write(text) != text.size() || !script.flush())
            return false;
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString path = script.fileName();
        script.close();
        @autoreleasepool {
            NSURL *terminal =
                [[NSWorkspace sharedWorkspace] URLForApplicationWithBundleIdentifier:@"com.apple.Terminal"];
            if (!terminal) {
                QFile::remove(path);
                return false;
            }
            [[NSWorkspace sharedWorkspace] openURLs:@[ [NSURL fileURLWithPath:path.toNSString()] ]
                               withApplicationAtURL:terminal
                                      configuration:[NSWorkspaceOpenConfiguration configuration]
                                  completionHandler:nil];
        }
        return true;
    }

    void copyToClipboard(const QString &text) override
    {
        @autoreleasepool {
            NSPasteboard *pasteboard = [NSPasteboard generalPasteboard];
            [pasteboard clearContents];
            [pasteboard setString:text.toNSString() forType:NSPasteboardTypeString];
        }
    }
};

} // namespace

std::shared_ptr<PlatformActions> makeDesktopActions()
{
    return std::make_shared<MacDesktopActions>();
}

} // namespace moorline
