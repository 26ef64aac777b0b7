#pragma once
// The message of the StmxError a call throws, or "(no error)".
#include <functional>
#include <string>

#include "StmxErrors.h"

inline std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const StmxError& e) {
        return e.what();
    }
    return "(no error)";
}
