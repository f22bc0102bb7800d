#include "processor/ImportedBankExchange.h"

#include <algorithm>

void ImportedBankExchange::install (std::shared_ptr<WavetableBank> bank)
{
    auto old = std::move (importedBank);
    importedBank = std::move (bank);
    importedBankForAudio.exchange (importedBank.get());
    retireBank (std::move (old));
}

void ImportedBankExchange::retireBank (std::shared_ptr<WavetableBank> old)
{
    releaseRetiredBanks();
    if (old != nullptr)
    {
        // Read after the exchange: every block that can still hold the old pointer started before this.
        const auto stamp = blocksFinished.load();
        retiredBanks.push_back ({ std::move (old), stamp });
    }
}

void ImportedBankExchange::releaseRetiredBanks()
{
    const auto finished = blocksFinished.load();
    const auto started = blocksStarted.load();
    const auto* inUse = bankInUse.load();

    const auto unreachable = [&] (const RetiredBank& retired)
    {
        const bool reachable = retired.bank.get() == inUse || (started != finished && finished < retired.finishedStamp + 2);
        return ! reachable;
    };

    // Kept entries stay in their order; dropping the last owner frees the bank here, off the audio thread.
    retiredBanks.erase (std::remove_if (retiredBanks.begin(), retiredBanks.end(), unreachable), retiredBanks.end());
}
