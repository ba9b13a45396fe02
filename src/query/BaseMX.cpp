/*
 * Implements the shared module behaviour: change checks on the master and detail clients, a
 * validation table made on first use, an apply mode that changes only after a successful apply,
 * and a reload between two optional handlers.
 */
#include "query/BaseMX.h"

#include "query/BasicClient.h"
#include "query/ValidateDataSet.h"

namespace tesvora {

TBaseMX::TBaseMX() = default;

TBaseMX::TBaseMX(TXState* AState) {
    // A virtual call cannot reach a descendant during construction anyway.
    TBaseMX::SetState(AState);
}

TBaseMX::~TBaseMX() {
    // The validation table is owned as a component; release it while the
    // module's members still exist.
    DestroyComponents();
}

bool TBaseMX::HasPendingUpdates(TClientDataSet* ADataSet) {
    if (ADataSet == nullptr)
        return false;
    // A TBasicClient answers through its own UpdatesPending; any other client is checked here.
    if (auto* client = dynamic_cast<TBasicClient*>(ADataSet))
        return client->UpdatesPending();
    if (!ADataSet->Active())
        return false;
    // Posting first makes an unposted edit count in ChangeCount.
    if (ADataSet->State() == dsEdit || ADataSet->State() == dsInsert)
        ADataSet->Post();
    return ADataSet->ChangeCount() > 0;
}

void TBaseMX::DoModuleAction(int, TDataSet*, const Variant&, const Variant&, bool& AResult) {
    AResult = false;
}

bool TBaseMX::GetModified() {
    // When the master already holds changes, the detail is not checked, so its pending edit stays
    // unposted.
    return HasPendingUpdates(GetMasterDataset()) || HasPendingUpdates(GetDetailDataset());
}

TValidateDataSet& TBaseMX::ValidateDataSet() {
    if (FValidateDataSet == nullptr)
        FValidateDataSet = &InsertComponent(std::make_unique<TValidateDataSet>());
    return *FValidateDataSet;
}

void TBaseMX::SetApplyMode(TApplyMode Value) {
    if (Value == FApplyMode)
        return;
    // When ApplyData fails, the old mode stays in place.
    if (ApplyData())
        FApplyMode = Value;
}

bool TBaseMX::ReloadData() {
    if (FBeforeRefreshData)
        FBeforeRefreshData(*this);
    const bool result = DoReloadData();
    if (FAfterRefreshData)
        FAfterRefreshData(*this);
    return result;
}

void TBaseMX::ValidateRowData(TDataSet&) {}

} // namespace tesvora
