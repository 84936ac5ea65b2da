"""Timing of the Python side of the bench comparisons."""
import time


def warm_times(fn, runs):
    """The times of `runs` calls of fn, after one untimed call that makes the
    first touches of every array fn allocates."""
    fn()
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return times
