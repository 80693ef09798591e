#pragma once

namespace editortest
{
/** Makes X errors harmless for the rest of the run, as the framework does in a standalone
    application (it installs no handler elsewhere). Without it Xlib's default handler ends the
    process on any error, such as a window of another test process that vanished while the
    framework was looking at the window stack. */
void ignoreX11Errors();
} // namespace editortest
