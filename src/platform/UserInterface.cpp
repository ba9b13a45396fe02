#include "platform/UserInterface.h"

namespace tesvora::platform {

// Per-platform defaults, in posix/ and win32/.
void SystemMessageBox(std::u16string_view text, std::u16string_view caption);
void SystemProcessMessages();

namespace {
MessageBoxSink& Sink() {
    static MessageBoxSink sink;
    return sink;
}
std::function<void()>& Hook() {
    static std::function<void()> hook;
    return hook;
}
} // namespace

void ShowMessageBox(std::u16string_view text, std::u16string_view caption) {
    if (auto& sink = Sink())
        sink(text, caption);
    else
        SystemMessageBox(text, caption);
}

MessageBoxSink SetMessageBoxSink(MessageBoxSink sink) {
    MessageBoxSink previous = std::move(Sink());
    Sink() = std::move(sink);
    return previous;
}

void ProcessMessages() {
    SystemProcessMessages();
    if (auto& hook = Hook())
        hook();
}

void SetProcessMessagesHook(std::function<void()> hook) {
    Hook() = std::move(hook);
}

} // namespace tesvora::platform
