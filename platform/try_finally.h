#pragma once

// Runs `body`, then `cleanup` on every path; a failure of the body goes on to the
// caller after the cleanup, and a failure of the cleanup replaces it.
template <typename Body, typename Cleanup>
void TryFinally(Body&& body, Cleanup&& cleanup)
{
    try {
        body();
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
}
