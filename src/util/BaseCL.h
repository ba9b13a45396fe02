// The empty common base of the stateless utility classes (TString, TFileCL,
// TWin32CL). Their operations are all static; the base only marks the family.
#pragma once

namespace tesvora {

class TBaseCL {
public:
    TBaseCL() = delete;
};

} // namespace tesvora
