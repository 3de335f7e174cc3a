// A value or a failure (a kind and one text for the user): how every operation of the program
// reports failure.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace hk {

// What sort of failure it is, in the manner of a status code: the program decides by the kind,
// never by the words of the text.
enum class TipoFallo : uint8_t {
  general,        // a failure no caller tells apart from others
  entrada,        // the input (a file's content, a request, a plan) is not what it must be
  no_encontrado,  // what was named (a table, a column, a file) is not there
  motor,          // the database refused or failed: the text is its own message
  sistema,        // the operating system refused or failed: the text ends "(os error N)"
  limite,         // a size or resource limit was reached
  interno,        // a worker failed in a way no input explains (a broken invariant)
  sin_memoria,    // memory ran out: the text is always kMensajeSinMemoria
};

// What the user reads whenever memory runs out, whoever ran out of it.
inline constexpr const char* kMensajeSinMemoria =
    "There isn't enough memory for this: close other files or programs and try again.";

// The failure of an operation: its kind, and one text shown to the user unchanged.
struct Fallo {
  std::string texto;
  TipoFallo tipo = TipoFallo::general;
};

inline Fallo fallo(std::string texto, TipoFallo tipo = TipoFallo::general) { return Fallo{std::move(texto), tipo}; }

// The failure of running out of memory. It takes no memory itself (its text is kept once, in
// texto_de_fallo), so it can be made and copied where a further allocation must not be tried.
inline Fallo fallo_sin_memoria() noexcept { return Fallo{std::string(), TipoFallo::sin_memoria}; }

// The text shown for a failure.
inline const std::string kTextoSinMemoria = kMensajeSinMemoria;
inline const std::string& texto_de_fallo(const Fallo& f) {
  return f.tipo == TipoFallo::sin_memoria && f.texto.empty() ? kTextoSinMemoria : f.texto;
}

template <class T>
class [[nodiscard]] Resultado {
 public:
  Resultado(T valor) : v_(std::in_place_index<0>, std::move(valor)) {}
  Resultado(Fallo f) : v_(std::in_place_index<1>, std::move(f)) {}
  template <class U>
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Fallo> &&
           !std::is_same_v<std::decay_t<U>, T> && !std::is_same_v<std::decay_t<U>, Resultado>) Resultado(U&& u)
      : v_(std::in_place_index<0>, T(std::forward<U>(u))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& valor() & { return std::get<0>(v_); }
  const T& valor() const& { return std::get<0>(v_); }
  T&& valor() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return valor(); }
  const T& operator*() const& { return valor(); }
  T* operator->() { return &valor(); }
  const T* operator->() const { return &valor(); }

  const std::string& error() const { return texto_de_fallo(std::get<1>(v_)); }
  TipoFallo tipo() const { return std::get<1>(v_).tipo; }
  Fallo fallo() const { return std::get<1>(v_); }

 private:
  std::variant<T, Fallo> v_;
};

template <>
class [[nodiscard]] Resultado<void> {
 public:
  Resultado() = default;
  Resultado(Fallo f) : fallo_(std::move(f)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { return texto_de_fallo(fallo_); }
  TipoFallo tipo() const { return fallo_.tipo; }
  Fallo fallo() const { return fallo_; }

 private:
  Fallo fallo_;
  bool ok_ = true;
};

inline Resultado<void> exito() { return {}; }

}  // namespace hk

// Returns the failure of an expression from the enclosing function.
#define HK_PROBAR(expr)                    \
  do {                                     \
    auto&& hk_r_ = (expr);                 \
    if (!hk_r_.ok()) return hk_r_.fallo(); \
  } while (0)
