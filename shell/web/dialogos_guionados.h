// The test host's dialogs: each answers what a test queued for its kind beforehand.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "puente.h"

namespace hk::web {

class DialogosGuionados : public Dialogos {
 public:
  // Queues the answer of the next dialog of one kind from {"abrir": [path, ...]},
  // {"guardar": path|null}, {"carpeta": path|null} or {"preguntar": true|false}.
  Resultado<void> encolar(const json& pedido);

  void abrir(const PedidoAbrir& p, std::function<void(Resultado<std::vector<std::string>>)> fin) override;
  void guardar(const PedidoGuardar& p, std::function<void(Resultado<std::optional<std::string>>)> fin) override;
  void carpeta(const PedidoCarpeta& p, std::function<void(Resultado<std::optional<std::string>>)> fin) override;
  void preguntar(const PedidoPreguntar& p, std::function<void(Resultado<bool>)> fin) override;

 private:
  std::optional<json> sacar(const char* tipo);
  std::mutex m_;
  std::deque<std::pair<std::string, json>> cola_;
};

}  // namespace hk::web
