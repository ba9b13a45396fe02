// IState: a component that works on a connection state (queries, data
// modules). The component pool accepts exactly the components that
// implement it.
#pragma once

namespace tesvora {

class TXState;

class IState {
public:
    [[nodiscard]] virtual TXState* GetState() const = 0;
    virtual void SetState(TXState* state) = 0;

protected:
    ~IState() = default;
};

} // namespace tesvora
