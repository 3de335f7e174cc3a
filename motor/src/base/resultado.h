// A value or one text for the user: how every operation of the program reports failure.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace hk {

// The failure of an operation: one text, shown to the user unchanged.
struct Fallo {
  std::string texto;
};

inline Fallo fallo(std::string texto) { return Fallo{std::move(texto)}; }

template <class T>
class [[nodiscard]] Resultado {
 public:
  Resultado(T valor) : v_(std::in_place_index<0>, std::move(valor)) {}
  Resultado(Fallo f) : v_(std::in_place_index<1>, std::move(f)) {}
  template <class U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::decay_t<U>, Fallo> &&
             !std::is_same_v<std::decay_t<U>, T> && !std::is_same_v<std::decay_t<U>, Resultado>)
  Resultado(U&& u) : v_(std::in_place_index<0>, T(std::forward<U>(u))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& valor() & { return std::get<0>(v_); }
  const T& valor() const& { return std::get<0>(v_); }
  T&& valor() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return valor(); }
  const T& operator*() const& { return valor(); }
  T* operator->() { return &valor(); }
  const T* operator->() const { return &valor(); }

  const std::string& error() const { return std::get<1>(v_).texto; }
  Fallo fallo() const { return std::get<1>(v_); }

 private:
  std::variant<T, Fallo> v_;
};

template <>
class [[nodiscard]] Resultado<void> {
 public:
  Resultado() = default;
  Resultado(Fallo f) : error_(std::move(f.texto)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { return error_; }
  Fallo fallo() const { return Fallo{error_}; }

 private:
  std::string error_;
  bool ok_ = true;
};

inline Resultado<void> exito() { return {}; }

}  // namespace hk

// Returns the failure of an expression from the enclosing function.
#define HK_PROBAR(expr)                         \
  do {                                          \
    auto&& hk_r_ = (expr);                      \
    if (!hk_r_.ok()) return hk_r_.fallo();      \
  } while (0)
