#pragma once

// Runs an action when its scope is left. Several run in the reverse of their order.
template <typename Action>
class scope_guard {
public:
    explicit scope_guard(Action action) : action_(action) {}
    scope_guard(const scope_guard&) = delete;
    scope_guard& operator=(const scope_guard&) = delete;

    ~scope_guard() {
        if (armed_) {
            action_();
        }
    }

    void dismiss() { armed_ = false; }

private:
    Action action_;
    bool armed_ = true;
};
