#include "processor/ImportedBankExchange.h"

#include <gtest/gtest.h>

#include <memory>

// The audio thread's side is simulated step by step: beginBlock, one read of the imported bank,
// finishRenderedBlock with the bank the block used. A retired bank must stay alive while any block
// in flight can hold it, and while the last rendered block used it: the voices of the next block
// start by crossfading from a frozen copy of that bank's cycle.

namespace
{
std::shared_ptr<WavetableBank> newBank() { return std::make_shared<WavetableBank>(); }

// Installs a new bank and returns a watch that expires when the exchange frees it.
std::weak_ptr<WavetableBank> installWatched (ImportedBankExchange& exchange)
{
    auto bank = newBank();
    std::weak_ptr<WavetableBank> watch = bank;
    exchange.install (std::move (bank));
    return watch;
}
} // namespace

TEST (ImportedBankExchange, ReplacedBankLivesUntilNoBlockCanReachIt)
{
    ImportedBankExchange exchange;
    const auto firstAlive = installWatched (exchange);

    // Block 1 renders the first bank.
    exchange.beginBlock();
    const WavetableBank* used = exchange.importedBankForAudioThread();
    EXPECT_EQ (used, firstAlive.lock().get());
    exchange.finishRenderedBlock (used);

    // Replaced between blocks: the next block's voices still crossfade from it.
    exchange.install (newBank());
    exchange.releaseRetiredBanks();
    EXPECT_FALSE (firstAlive.expired());

    // Block 2 starts with the new bank while its voices fade out the old one.
    exchange.beginBlock();
    const WavetableBank* second = exchange.importedBankForAudioThread();
    EXPECT_NE (second, used);
    exchange.releaseRetiredBanks();
    EXPECT_FALSE (firstAlive.expired());
    exchange.finishRenderedBlock (second);

    // Nothing in flight and the last block used the new bank: the old one goes.
    exchange.releaseRetiredBanks();
    EXPECT_TRUE (firstAlive.expired());
    EXPECT_TRUE (exchange.getRetiredBanks().empty());
}

TEST (ImportedBankExchange, BankReadByTheBlockInFlightAtTheSwapIsKept)
{
    ImportedBankExchange exchange;
    const auto firstAlive = installWatched (exchange);

    exchange.beginBlock();
    exchange.finishRenderedBlock (nullptr); // a block on a built-in bank: bankInUse is not the import

    // The swap happens while block 2 is in flight and has already read the old pointer.
    exchange.beginBlock();
    const WavetableBank* heldByBlock = exchange.importedBankForAudioThread();
    exchange.install (newBank());
    exchange.releaseRetiredBanks();
    EXPECT_FALSE (firstAlive.expired()) << "block 2 may still be reading it";

    exchange.finishRenderedBlock (heldByBlock);
    exchange.releaseRetiredBanks();
    EXPECT_FALSE (firstAlive.expired()) << "block 3's voices crossfade from it";

    exchange.beginBlock();
    const WavetableBank* next = exchange.importedBankForAudioThread();
    exchange.releaseRetiredBanks();
    EXPECT_FALSE (firstAlive.expired()) << "block 3 is in flight and started from it";
    exchange.finishRenderedBlock (next);

    exchange.releaseRetiredBanks();
    EXPECT_TRUE (firstAlive.expired());
}

TEST (ImportedBankExchange, StoppedHostKeepsTheBankInUseUntilItIsForgotten)
{
    ImportedBankExchange exchange;
    const auto firstAlive = installWatched (exchange);
    exchange.beginBlock();
    exchange.finishRenderedBlock (exchange.importedBankForAudioThread());

    exchange.install (nullptr); // cleared; no more audio callbacks come
    for (int tick = 0; tick < 3; ++tick)
        exchange.releaseRetiredBanks();
    EXPECT_FALSE (firstAlive.expired());

    exchange.forgetBankInUse(); // releaseResources or prepareToPlay
    exchange.releaseRetiredBanks();
    EXPECT_TRUE (firstAlive.expired());
    EXPECT_EQ (exchange.importedBankForAudioThread(), nullptr);
}

TEST (ImportedBankExchange, QuickSuccessionRetiresEachWithItsOwnStamp)
{
    ImportedBankExchange exchange;
    std::vector<std::weak_ptr<WavetableBank>> alive;
    for (int i = 0; i < 3; ++i)
        alive.push_back (installWatched (exchange));
    // No block has ever run: nothing can hold the first two.
    EXPECT_TRUE (alive[0].expired());
    EXPECT_FALSE (alive[1].expired()); // retired by the last install, released at the next pass
    exchange.releaseRetiredBanks();
    EXPECT_TRUE (alive[1].expired());
    EXPECT_FALSE (alive[2].expired()); // current

    // A block in flight: a bank retired now waits until two blocks have finished past its stamp.
    exchange.beginBlock();
    exchange.install (newBank());
    exchange.finishSilentBlock();
    exchange.beginBlock();
    exchange.releaseRetiredBanks();
    EXPECT_FALSE (alive[2].expired());
    exchange.finishSilentBlock();
    exchange.beginBlock();
    exchange.releaseRetiredBanks();
    EXPECT_TRUE (alive[2].expired()) << "two blocks finished since the swap";
    exchange.finishSilentBlock();
}
