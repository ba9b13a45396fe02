// A cursor over a result already held in memory (the recording driver's
// answers).
#pragma once

#include "db/driver/DbClient.h"

namespace tesvora::dbdriver {

// Owns the result it was given by move, so Columns stays valid for the cursor's whole life.
class TResultCursor final : public TDbCursor {
public:
    TResultCursor(TDbClientConnection& connection, TDbResult result)
        : TDbCursor(connection), FResult(std::move(result)) {}
    ~TResultCursor() override { CloseFromDestructor(); }

    [[nodiscard]] const std::vector<TDbColumn>& Columns() const override { return FResult.Columns; }

protected:
    // Copies out one row per call in order; after the last row, or after DoClose, it returns false
    // every time.
    bool DoFetch(TDbRow& row) override {
        if (FNext >= FResult.Rows.size())
            return false;
        row = FResult.Rows[FNext++];
        return true;
    }
    // Closing moves the position to the end rather than freeing rows, so later fetches simply
    // report no more rows.
    void DoClose() noexcept override { FNext = FResult.Rows.size(); }

private:
    TDbResult FResult;
    size_t FNext = 0;
};

} // namespace tesvora::dbdriver
