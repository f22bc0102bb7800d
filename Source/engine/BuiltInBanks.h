#pragma once

#include "engine/BuiltInRecipes.h"

#include <array>
#include <memory>

// The five built-in banks, indexed like the bank parameter's choices 0..4.
struct BuiltInBanks
{
    BuiltInBanks();

    std::array<WavetableBank, kBuiltInBankCount> banks;
};

// The process-wide set: the one some live holder still has, or a newly built one. Building takes
// a few thousand transforms, so all plug-in instances share one set; it is freed with its last
// holder. Safe to call from any thread; concurrent callers wait for a single build.
std::shared_ptr<BuiltInBanks> getSharedBuiltInBanks();
