#include "platform/DockPresence.h"

#import <AppKit/AppKit.h>

namespace moorline {

void setDockIconVisible(bool visible)
{
    [NSApp setActivationPolicy:visible ? NSApplicationActivationPolicyRegular
                                       : NSApplicationActivationPolicyAccessory];
    if (visible)
        [NSApp activateIgnoringOtherApps:YES];
}

} // namespace moorline
