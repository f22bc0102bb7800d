#include "engine/BuiltInBanks.h"

BuiltInBanks::BuiltInBanks()
{
    BankBuilder builder;
    for (int i = 0; i < kBuiltInBankCount; ++i)
        buildBuiltInBank (i, banks[(size_t) i], builder);
}

std::shared_ptr<BuiltInBanks> getSharedBuiltInBanks()
{
    // A weak pointer never keeps the banks alive; it only lets a new instance find the set that
    // other instances still hold. The lock also makes the build exclusive: two instances created
    // at the same time on different threads never build twice.
    struct Cache
    {
        juce::SpinLock lock;
        std::weak_ptr<BuiltInBanks> banks;
    };
    static Cache cache;

    const juce::SpinLock::ScopedLockType scopedLock (cache.lock);

    if (auto live = cache.banks.lock())
        return live;

    // Not make_shared: the expired control block the cache keeps must not hold the set's storage.
    std::shared_ptr<BuiltInBanks> fresh (new BuiltInBanks());
    cache.banks = fresh;
    return fresh;
}
