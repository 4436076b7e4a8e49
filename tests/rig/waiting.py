"""Waiting for what must happen."""

import time

# In seconds. Generous: it only matters when a test fails.
PATIENCE = 60


def wait_until(condition, what, patience=PATIENCE):
    """Returns the first true value of `condition()`.

    `what` completes "waiting for ..." in the failure; a function is called only then.
    """
    deadline = time.monotonic() + patience
    pause = 0.01
    while not (value := condition()):
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what() if callable(what) else what}")
        time.sleep(pause)
        pause = min(pause * 1.5, 0.1)
    return value
