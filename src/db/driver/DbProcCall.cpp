// What every driver shares about stored-procedure calls: the direction
// names, the check of a call before it is sent, and the refusal of drivers
// without procedures.
#include "db/driver/DbClient.h"

namespace tesvora {

namespace {

// Name parts may start with a letter, '_', '@', '#', '$' or any code unit above 0x7F. Digits are
// allowed only after the first character, through IsNameChar.
bool IsNameStart(Char c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u'@' ||
           c == u'#' || c == u'$' || c > 0x7F;
}

bool IsNameChar(Char c) {
    return IsNameStart(c) || (c >= u'0' && c <= u'9');
}

// A plain or bracketed name; `at` moves past it. False when there is none.
bool ReadNamePart(StringView text, size_t& at) {
    // A bracketed part needs a closing ']' and at least one character inside it, so "[]" fails.
    // The inside is not checked: "[a.b c]" counts as one part.
    if (at < text.size() && text[at] == u'[') {
        const size_t close = text.find(u']', at + 1);
        if (close == StringView::npos || close == at + 1)
            return false;
        at = close + 1;
        return true;
    }
    if (at >= text.size() || !IsNameStart(text[at]))
        return false;
    while (at < text.size() && IsNameChar(text[at]))
        ++at;
    return true;
}

// Every rejection of a call is a Usage error whose message names the procedure.
[[noreturn]] void Refuse(StringView procName, StringView why) {
    throw EDbClientError(TDbErrorKind::Usage,
                         u"Stored procedure '" + String(procName) + u"': " + String(why));
}

} // namespace

String DbParamDirectionName(TDbParamDirection direction) {
    switch (direction) {
    case TDbParamDirection::Input:
        return u"Input";
    case TDbParamDirection::Output:
        return u"Output";
    case TDbParamDirection::InputOutput:
        return u"InputOutput";
    case TDbParamDirection::ReturnValue:
        return u"ReturnValue";
    }
    // Reached only for a value outside the four named directions.
    return u"?";
}

// The name must be one to three parts joined by single dots, with nothing after the last part. For
// example, "dbo.[My Proc]" passes, while "a.b.c.d" fails at the fourth part, "a." fails because
// nothing follows the dot, and "a b" fails at the space.
void CheckProcCall(StringView procName, const TDbProcParams& params) {
    size_t at = 0;
    for (int part = 1;; ++part) {
        if (part > 3 || !ReadNamePart(procName, at))
            Refuse(procName, u"not a procedure name");
        if (at == procName.size())
            break;
        if (procName[at] != u'.')
            Refuse(procName, u"not a procedure name");
        ++at;
    }
    for (size_t i = 0; i < params.size(); ++i) {
        const TDbProcParam& p = params[i];
        if (p.Direction == TDbParamDirection::ReturnValue && i != 0)
            Refuse(procName, u"the return value must be the first parameter");
        // Output and ReturnValue parameters may arrive unassigned, because the driver fills them
        // in. Only parameters that send a value must carry one.
        if ((p.Direction == TDbParamDirection::Input ||
             p.Direction == TDbParamDirection::InputOutput) &&
            p.Value.Type() == TVarType::Unassigned)
            Refuse(procName, u"the parameter '" + p.Name + u"' has no value");
    }
}

void TDbClientConnection::ExecProc(StringView procName, TDbProcParams& params) {
    // The call is checked first, so a malformed call raises a Usage error rather than
    // NotSupported.
    CheckProcCall(procName, params);
    throw EDbClientError(TDbErrorKind::NotSupported, u"Stored procedure '" + String(procName) +
                                                         u"' is not supported by the " +
                                                         DriverName() + u" driver");
}

} // namespace tesvora
