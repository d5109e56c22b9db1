#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

// Result<T>: a value, or the text of what went wrong. It replaces `bool F(..., std::string* error)`
// and ad-hoc `{ok, error}` structs wherever a failure carries a reason.
//
// Rules:
//  1. A Result holds exactly one of a value or an error text; an error text is never empty (an
//     empty one reads as "failed").
//  2. Value() on an error, or ErrorText() on a value, is a programming fault: it aborts in every
//     build rather than handing back a default.
//  3. A failing step adds what it was doing in front of the text it got: `Context("reading x")`
//     turns "no such file" into "reading x: no such file". The innermost cause stays last.
//  4. `FX_TRY(expr)` returns the error of `expr` from the calling function (itself returning a
//     Result of any type) and otherwise yields nothing; `FX_TRY_ASSIGN(var, expr)` also moves the
//     value into `var`.
//  5. std::optional never means an error: an optional is "there or not", a Result is "worked or
//     why not".

// The error side, so that `return Fail("...")` converts to any Result<T>.
struct Failure {
    std::string text;
};

inline Failure Fail(std::string text) {
    if (text.empty())
        text = "failed";
    return Failure{std::move(text)};
}

[[noreturn]] void ResultMisuse(const char* what);

template <class T>
class [[nodiscard]] Result {
    static_assert(!std::is_same_v<std::decay_t<T>, Failure>, "Result<Failure> has no meaning");

public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.text)) {
        if (std::get<1>(state_).empty())
            std::get<1>(state_) = "failed";
    }

    bool IsOk() const { return state_.index() == 0; }
    explicit operator bool() const { return IsOk(); }

    T& Value() & {
        if (!IsOk())
            ResultMisuse("Value() on an error Result");
        return std::get<0>(state_);
    }
    const T& Value() const& {
        if (!IsOk())
            ResultMisuse("Value() on an error Result");
        return std::get<0>(state_);
    }
    T&& Value() && {
        if (!IsOk())
            ResultMisuse("Value() on an error Result");
        return std::move(std::get<0>(state_));
    }
    T ValueOr(T fallback) const& { return IsOk() ? std::get<0>(state_) : std::move(fallback); }

    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }
    T& operator*() & { return Value(); }
    const T& operator*() const& { return Value(); }

    const std::string& ErrorText() const {
        if (IsOk())
            ResultMisuse("ErrorText() on a successful Result");
        return std::get<1>(state_);
    }
    // The error as a Failure, to pass on from a function returning another Result type.
    Failure TakeFailure() && { return Failure{std::move(const_cast<std::string&>(ErrorText()))}; }

    Result Context(const std::string& what) && {
        if (!IsOk())
            std::get<1>(state_) = what + ": " + std::get<1>(state_);
        return std::move(*this);
    }

private:
    std::variant<T, std::string> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : error_(std::move(failure.text)), failed_(true) {
        if (error_.empty())
            error_ = "failed";
    }
    static Result Ok() { return Result(); }

    bool IsOk() const { return !failed_; }
    explicit operator bool() const { return IsOk(); }
    const std::string& ErrorText() const {
        if (IsOk())
            ResultMisuse("ErrorText() on a successful Result");
        return error_;
    }
    Failure TakeFailure() && { return Failure{std::move(error_)}; }
    Result Context(const std::string& what) && {
        if (failed_)
            error_ = what + ": " + error_;
        return std::move(*this);
    }

private:
    std::string error_;
    bool failed_ = false;
};

#define FX_RESULT_CONCAT_INNER(a, b) a##b
#define FX_RESULT_CONCAT(a, b) FX_RESULT_CONCAT_INNER(a, b)

#define FX_TRY(expr)                                                   \
    do {                                                               \
        auto&& fx_try_result_ = (expr);                                \
        if (!fx_try_result_.IsOk())                                    \
            return std::move(fx_try_result_).TakeFailure();            \
    } while (false)

#define FX_TRY_ASSIGN_IMPL(tmp, var, expr)                             \
    auto tmp = (expr);                                                 \
    if (!tmp.IsOk())                                                   \
        return std::move(tmp).TakeFailure();                           \
    var = std::move(tmp).Value()

#define FX_TRY_ASSIGN(var, expr) FX_TRY_ASSIGN_IMPL(FX_RESULT_CONCAT(fx_try_, __LINE__), var, expr)
