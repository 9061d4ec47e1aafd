#pragma once

// QCoro 0.8's QCoro::waitFor() never returns when the awaited task ends with an exception.
// Tests run tasks through run()/failure() below, which catch inside a coroutine first.

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace testing_detail {

template<typename T>
struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;
};

template<>
struct Outcome<void>
{
    std::exception_ptr error;
};

template<typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome.value = co_await std::move(task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

} // namespace testing_detail

// Runs a task to its end on a nested event loop; returns its value or rethrows its error.
template<typename T>
T run(QCoro::Task<T> task)
{
    auto outcome = QCoro::waitFor(testing_detail::capture(std::move(task)));
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

// Runs a task that must fail with E and returns the error; fails the test otherwise.
template<typename E, typename T>
E failure(QCoro::Task<T> task)
{
    auto outcome = QCoro::waitFor(testing_detail::capture(std::move(task)));
    try {
        if (outcome.error)
            std::rethrow_exception(outcome.error);
    } catch (const E &error) {
        return error;
    } catch (const std::exception &other) {
        qFatal("expected another error type, got: %s", other.what());
    }
    qFatal("expected the task to fail");
}
