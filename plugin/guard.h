// Host operations never let an exception reach the host: the host is built
// with another compiler and could not catch it.  A body that throws ends with
// the given failure result (its trace scope has written its Exit line while
// the exception passed).
#pragma once

template <typename Result, typename Body>
Result Guarded(Result failure, Body body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

template <typename Body>
void Guarded(Body body) noexcept
{
    try {
        body();
    } catch (...) {
    }
}
