// SPDX-License-Identifier: Apache-2.0
// Ref<T>: an intrusive holder of one counted reference to an expression.
// It never changes a count on its own behalf except to release the reference
// it holds; adopting, sharing and handing on are explicit.
#pragma once

#include <utility>

namespace vesk2::sexp {

template <class T>
class Ref {
  public:
    Ref() = default;
    // Adopts the reference the caller holds (for example a new object's).
    explicit Ref(T* object) : object_(object) {}
    Ref(const Ref& other) : object_(other.object_) {
        if (object_) object_->AddRef();
    }
    Ref(Ref&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    template <class U>
    Ref(Ref<U>&& other) noexcept : object_(other.Detach()) {}
    ~Ref() { Reset(); }

    Ref& operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    // Takes an extra reference to an object someone else holds.
    static Ref Share(T* object) {
        if (object) object->AddRef();
        return Ref(object);
    }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Gives up the reference without releasing it (to hand it on).
    T* Detach() {
        T* object = object_;
        object_ = nullptr;
        return object;
    }
    // Releases the held reference (if any) and adopts `object`.
    void Reset(T* object = nullptr) {
        T* old = object_;
        object_ = object;
        if (old) old->Release();
    }
    // For out parameters that must be null on entry: releases what is held
    // and returns the address of the (now null) pointer.
    T** Out() {
        Reset();
        return &object_;
    }

  private:
    T* object_ = nullptr;
};

}  // namespace vesk2::sexp
