#pragma once

#include "extract/ExtractRefusal.h"

#include <functional>

namespace corvinel::test {

// The code of the IoError that `action` throws, with the refusal it is when
// the Extract action refused the run; 0 and ExtractRefusal::None when it
// succeeds.
struct IoFailure {
    int code = 0;
    ExtractRefusal refusal = ExtractRefusal::None;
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
