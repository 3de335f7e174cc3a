// The window's native dialogs: GTK file choosers and message dialogs, answered asynchronously.
#pragma once

#include <gtk/gtk.h>

#include "puente.h"

namespace hk::ventana {

class DialogosGtk : public Dialogos {
 public:
  explicit DialogosGtk(GtkWindow* padre) : padre_(padre) {}
  void abrir(const PedidoAbrir& p, std::function<void(Resultado<std::vector<std::string>>)> fin) override;
  void guardar(const PedidoGuardar& p, std::function<void(Resultado<std::optional<std::string>>)> fin) override;
  void carpeta(const PedidoCarpeta& p, std::function<void(Resultado<std::optional<std::string>>)> fin) override;
  void preguntar(const PedidoPreguntar& p, std::function<void(Resultado<bool>)> fin) override;

 private:
  GtkWindow* padre_;
};

// A modal message dialog on `padre` with the buttons `cancelar` (may be empty: none) and
// `aceptar`; `fin` gets whether `aceptar` was pressed.
void mensaje_modal(GtkWindow* padre, GtkMessageType tipo, const std::string& titulo, const std::string& texto,
                   const std::string& aceptar, const std::string& cancelar, std::function<void(bool)> fin);

}  // namespace hk::ventana
