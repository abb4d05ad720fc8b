// The macOS platform actions: the workspace's file viewer and Terminal, the general pasteboard.
#include "platform/DesktopActions.h"
#include "platform/FileViewerPaths.h"

#include <QDir>
#include <QFileInfo>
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
            NSURL *terminal = [[NSWorkspace sharedWorkspace]
                URLForApplicationWithBundleIdentifier:@"com.apple.Terminal"];
            if (terminal)
                [[NSWorkspace sharedWorkspace] openApplicationAtURL:terminal
                                                      configuration:[NSWorkspaceOpenConfiguration configuration]
                                                  completionHandler:nil];
        }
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
