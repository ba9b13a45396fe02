// TBaseMX: the base of business modules that edit a master client dataset
// and an optional detail client dataset together, validate them and apply
// or discard their changes.
//
// A module does not own its state (whoever got it drops it); it owns its
// validation table, made on first use. Descendants supply the datasets and
// the apply and discard steps. The constructor with a state stores it with
// TBaseMX::SetState; a descendant that overrides SetState and needs its own
// version for the first state calls it in its own constructor.
//
// Thread use: the thread that made the module.
#pragma once

#include <functional>
#include <memory>

#include "dataset/ClientDataSet.h"
#include "dataset/DataSetError.h"
#include "util/Component.h"

namespace tesvora {

class TValidateDataSet;
class TXState;

enum TApplyMode : uint8_t { amInsert, amDelete };

class TBaseMX;
// Told about invalid data: the dataset and the table of its errors; answers
// whether the module may go on.
using THandleInvalidData = std::function<bool(TDataSet& DataSet, TValidateDataSet& ErrorDataSet)>;
using TModuleNotifyEvent = std::function<void(TBaseMX& sender)>;

class TBaseMX : public TComponent {
public:
    TBaseMX();
    explicit TBaseMX(TXState* AState);
    ~TBaseMX() override;

    [[nodiscard]] TXState* State() const { return FState; }
    // Stores the state; nothing else.
    virtual void SetState(TXState* Value) { FState = Value; }

    [[nodiscard]] virtual TClientDataSet* GetMasterDataset() = 0;
    [[nodiscard]] virtual TClientDataSet* GetDetailDataset() { return nullptr; }
    // A hook for descendants that act on request (nothing in the framework
    // calls it): AResult answers whether the action was taken; the base
    // takes none.
    virtual void DoModuleAction(int AAction, TDataSet* ADataSet, const Variant& AValue1,
                                const Variant& AValue2, bool& AResult);
    [[nodiscard]] TClientDataSet* MasterDataset() { return GetMasterDataset(); }
    [[nodiscard]] TClientDataSet* DetailDataset() { return GetDetailDataset(); }

    // Whether the master or the detail client holds changes not yet applied
    // (a closed or missing one holds none; a pending edit is posted first).
    [[nodiscard]] virtual bool GetModified();
    [[nodiscard]] bool Modified() { return GetModified(); }

    // The module's validation table, made (and owned) on first use.
    [[nodiscard]] TValidateDataSet& ValidateDataSet();
    [[nodiscard]] const THandleInvalidData& HandleInvalidData() const { return FHandleInvalidData; }
    void SetHandleInvalidData(THandleInvalidData value) { FHandleInvalidData = std::move(value); }

    [[nodiscard]] TApplyMode ApplyMode() const { return FApplyMode; }
    // A different mode is taken only when ApplyData succeeds.
    void SetApplyMode(TApplyMode Value);

    // For descendants; the base never sets it.
    [[nodiscard]] const EDatabaseError* GenericException() const { return FGenericException.get(); }
    void SetGenericException(std::unique_ptr<EDatabaseError> value) {
        FGenericException = std::move(value);
    }

    void SetBeforeRefreshData(TModuleNotifyEvent handler) {
        FBeforeRefreshData = std::move(handler);
    }
    void SetAfterRefreshData(TModuleNotifyEvent handler) { FAfterRefreshData = std::move(handler); }
    // BeforeRefreshData, DoReloadData, AfterRefreshData; DoReloadData's answer.
    bool ReloadData();

    virtual void ValidateRowData(TDataSet& DataSet);
    [[nodiscard]] virtual bool ValidateData() { return true; }
    virtual bool ApplyData() = 0;
    virtual void DiscardData() = 0;

    // Whether a client dataset holds changes not yet applied (closed or
    // missing: none; a pending edit is posted first).
    [[nodiscard]] static bool HasPendingUpdates(TClientDataSet* ADataSet);

protected:
    [[nodiscard]] virtual bool DoReloadData() { return false; }

private:
    TXState* FState = nullptr;
    TValidateDataSet* FValidateDataSet = nullptr;
    THandleInvalidData FHandleInvalidData;
    TApplyMode FApplyMode = amInsert;
    std::unique_ptr<EDatabaseError> FGenericException;
    TModuleNotifyEvent FAfterRefreshData;
    TModuleNotifyEvent FBeforeRefreshData;
};

} // namespace tesvora
