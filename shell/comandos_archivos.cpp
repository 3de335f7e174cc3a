// Commands on files and open tables: hojas, abrir, vista, cerrar.
#include "argumentos.h"
#include "comandos.h"
#include "json_registros.h"
#include "leer/abrir_archivo.h"
#include "leer/listar_hojas.h"
#include "leer/vista_previa.h"

namespace hk {

// Each command checks its arguments first and answers their error without touching the engine
// lock. "hojas" needs only a path, so it runs without that lock; the other three work on the
// session and go through con_motor.
void registrar_comandos_archivos(TablaComandos& t) {
  t.agregar("hojas", [](App&, const json& args) -> Respuesta {
    auto ruta = arg_ruta(args, "hojas", "ruta");
    if (!ruta) return ruta.fallo();
    auto hojas = listar_hojas(*ruta);
    if (!hojas) return hojas.fallo();
    return json(*hojas);
  });
  t.agregar("abrir", [](App& app, const json& args) -> Respuesta {
    auto ruta = arg_ruta(args, "abrir", "ruta");
    if (!ruta) return ruta.fallo();
    // An absent or null "hoja" is no error: it reaches abrir_archivo as an empty optional.
    auto hoja = arg_texto_opcional(args, "abrir", "hoja");
    if (!hoja) return hoja.fallo();
    return con_motor(
        app, [&](Sesion& s) { return abrir_archivo(s, *ruta, *hoja); }, tabla_a_json);
  });
  t.agregar("vista", [](App& app, const json& args) -> Respuesta {
    auto id = arg_texto(args, "vista", "id");
    if (!id) return id.fallo();
    // The row limit is copied before con_motor takes the engine lock.
    uint64_t limite = preferencias_actuales(app).filas_vista;
    return con_motor(
        app, [&](Sesion& s) { return vista_previa(s, *id, limite); }, vista_previa_a_json);
  });
  t.agregar("cerrar", [](App& app, const json& args) -> Respuesta {
    auto id = arg_texto(args, "cerrar", "id");
    if (!id) return id.fallo();
    return con_motor(
        app,
        [&](Sesion& s) -> Resultado<bool> {
          HK_PROBAR(cerrar_tabla(s, *id));
          // con_motor needs a value to hand to the writer; this true is dropped there and the page
          // receives null.
          return true;
        },
        [](bool) { return json(nullptr); });
  });
}

}  // namespace hk
