#pragma once

// Handles every event that is waiting, and every event that handling them brings,
// until the event loop would have to wait for something new; false when it is still
// busy after `timeoutMs`. A test that shows that nothing happens waits on this rather
// than on a fixed time: whatever the code under test set going has run by then.
bool RunEventLoopUntilIdle(int timeoutMs = 5000);
