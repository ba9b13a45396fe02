// Modal message boxes and the host's window messages.
//
// The library has no window of its own; a message box is how it tells the
// user that an export file cannot be created. A sink installed with
// SetMessageBoxSink receives every message box instead of the system (tests
// capture them; the command-line host prints them). Without a sink, Windows
// shows MessageBoxW and POSIX writes the text to standard error.
#pragma once

#include <functional>
#include <string>

namespace tesvora::platform {

using MessageBoxSink = std::function<void(std::u16string_view text, std::u16string_view caption)>;

void ShowMessageBox(std::u16string_view text, std::u16string_view caption = u"");
// Returns the previous sink; an empty function restores the system's.
MessageBoxSink SetMessageBoxSink(MessageBoxSink sink);

// Dispatches the calling thread's pending window messages (Windows); POSIX
// has no message queue and runs the hook installed for tests, if any.
void ProcessMessages();
void SetProcessMessagesHook(std::function<void()> hook);

} // namespace tesvora::platform
