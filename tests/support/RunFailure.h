#pragma once

#include "extract/RunRefusal.h"

#include <functional>

namespace corvinel::test {

// The code of the IoError that `action` throws, with the refusal it is when
// the Extract action refused the run; 0 and RunRefusal::None when it
// succeeds.
struct IoFailure {
    int code = 0;
    RunRefusal refusal = RunRefusal::None;
};

inline IoFailure ioFailureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const IoError& error) {
        return {error.code(), refusalOf(error)};
    }
    return {};
}

}  // namespace corvinel::test
