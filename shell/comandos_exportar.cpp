// The commands previa_mask and exportar.
#include "argumentos.h"
#include "comandos.h"
#include "exportar/exportar.h"
#include "exportar/informe_deid.h"
#include "json_exportar.h"
#include "json_registros.h"

namespace hk {

namespace {

// Both arguments are read before the lock is taken; the preview itself uses the session and is
// written as JSON after the lock's release.
Respuesta previa_mask(App& app, const json& args) {
  constexpr std::string_view cmd = "previa_mask";
  auto origen = arg_texto(args, cmd, "origen");
  if (!origen) return origen.fallo();
  auto columnas = arg_registro<std::vector<ColumnaExport>>(args, cmd, "columnas", leer_columnas_export);
  if (!columnas) return columnas.fallo();
  return con_motor(
      app, [&](Sesion& s) { return previa_mascara(s, *origen, *columnas); },
      [](const VistaPrevia& v) -> Respuesta { return vista_previa_a_json(v); });
}

Respuesta exportar(App& app, const json& args) {
  constexpr std::string_view cmd = "exportar";
  auto ruta = arg_ruta(args, cmd, "ruta");
  if (!ruta) return ruta.fallo();
  // Absent or null columns leave the optional empty, which is different from an empty list.
  auto columnas = arg_registro_opcional<std::vector<ColumnaExport>>(args, cmd, "columnas", leer_columnas_export);
  if (!columnas) return columnas.fallo();
  auto origen = arg_texto_opcional(args, cmd, "origen");
  if (!origen) return origen.fallo();
  auto herramienta = arg_texto_opcional(args, cmd, "herramienta");
  if (!herramienta) return herramienta.fallo();

  // The columns are moved into p, so later steps must read p.columnas and not columnas. Without
  // "origen" the source is "resultado".
  PeticionExport p{*ruta, std::move(*columnas), origen->value_or("resultado")};
  OpcionesCsv csv = preferencias_actuales(app).csv;
  // The lambda bounds the guard's life: returning from it releases the engine lock.
  Resultado<uint64_t> filas = [&]() -> Resultado<uint64_t> {
    auto g = bloquear_sesion(app);
    if (!g) return g.fallo();
    return exportar_origen(**g, p, csv);
  }();
  // A failed export stops here, before any report. The report follows only for "mask" with columns
  // given; a missing "herramienta" counts as "join".
  if (!filas) return filas.fallo();
  // The report is written after the engine lock has been released.
  if (herramienta->value_or("join") == "mask" && p.columnas)
    HK_PROBAR(escribir_informe_deid(p.ruta, *p.columnas, *filas));
  return json(*filas);
}

}  // namespace

void registrar_comandos_exportar(TablaComandos& t) {
  t.agregar("previa_mask", previa_mask);
  t.agregar("exportar", exportar);
}

}  // namespace hk
