#pragma once

#include "engine/WavetableBank.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Hands the imported bank to the audio thread without locks and frees a replaced bank only once
// no audio block can still be reading it, and never on the audio thread.
//
// The audio thread brackets every callback with beginBlock() and one of the finish calls, and
// reads the bank at most once per block in between. install() and releaseRetiredBanks() run on
// the message thread or the import worker, always under the owner's bank lock.
//
// Why a retired bank is safe to free: a block can hold it only if it read the pointer before the
// exchange in install(), so it had started before the retirement stamp (blocksFinished, read
// after the exchange) was taken. Blocks run one at a time, so that is at most the one block in
// flight at the stamp, and it has finished once blocksFinished passes the stamp. A bank is freed
// when no block is in flight, or when blocksFinished is two past its stamp (one block of margin),
// and in both cases only if the last rendered block did not use it: voices of the next block
// start by crossfading from the bank the previous block used (bankInUse).
class ImportedBankExchange
{
public:
    struct RetiredBank
    {
        std::shared_ptr<WavetableBank> bank;
        std::uint64_t finishedStamp = 0;
    };

    //==================================================================== audio thread
    void beginBlock() noexcept { blocksStarted.fetch_add (1); }
    const WavetableBank* importedBankForAudioThread() const noexcept { return importedBankForAudio.load(); }
    void finishRenderedBlock (const WavetableBank* bankUsed) noexcept
    {
        bankInUse.exchange (bankUsed);
        blocksFinished.fetch_add (1);
    }
    void finishSilentBlock() noexcept { blocksFinished.fetch_add (1); }

    // From prepareToPlay and releaseResources, while no block runs.
    void forgetBankInUse() noexcept { bankInUse.store (nullptr); }

    //==================================================================== under the owner's bank lock
    // Makes `bank` (possibly none) the imported bank and retires the one it replaces.
    void install (std::shared_ptr<WavetableBank> bank);
    // Frees every retired bank that no block can still hold.
    void releaseRetiredBanks();
    const std::shared_ptr<WavetableBank>& getImportedBank() const noexcept { return importedBank; }
    const std::vector<RetiredBank>& getRetiredBanks() const noexcept { return retiredBanks; }

    std::uint64_t getBlocksStarted() const noexcept { return blocksStarted.load(); }
    std::uint64_t getBlocksFinished() const noexcept { return blocksFinished.load(); }
    const WavetableBank* getBankInUse() const noexcept { return bankInUse.load(); }

private:
    void retireBank (std::shared_ptr<WavetableBank> old);

    std::atomic<WavetableBank*> importedBankForAudio { nullptr };
    std::atomic<std::uint64_t> blocksFinished { 0 };
    std::atomic<std::uint64_t> blocksStarted { 0 };
    std::atomic<const WavetableBank*> bankInUse { nullptr };
    std::shared_ptr<WavetableBank> importedBank;
    std::vector<RetiredBank> retiredBanks;
};
