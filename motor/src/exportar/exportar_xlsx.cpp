#include "exportar/exportar_xlsx.h"

#include <xlsxwriter.h>

#include "exportar/archivo_nuevo.h"
#include "leer/motor_sql.h"
#include "leer/sql_texto.h"

namespace hk {

namespace {

Fallo fuera_de_limites() { return fallo("Row or column exceeds Excel's allowed limits (1,048,576 x 16,384)."); }

Fallo fallo_lxw(lxw_error e) {
  if (e == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE) return fuera_de_limites();
  return fallo(lxw_strerror(e));
}

// The workbook being built: freed without writing anything unless it is saved.
class Libro {
 public:
  explicit Libro(const std::string& ruta) {
    lxw_workbook_options op{};
    // Rows go to the writer's own temporary storage as they are written, so memory does not
    // grow with the number of rows.
    op.constant_memory = LXW_TRUE;
    wb_ = workbook_new_opt(ruta.c_str(), &op);
  }
  Libro(const Libro&) = delete;
  Libro& operator=(const Libro&) = delete;
  ~Libro() {
    if (wb_) lxw_workbook_free(wb_);
  }
  lxw_workbook* get() const { return wb_; }
  lxw_error guardar() {
    lxw_error e = workbook_close(wb_);
    wb_ = nullptr;
    return e;
  }

 private:
  lxw_workbook* wb_ = nullptr;
};

}  // namespace

Resultado<void> exportar_xlsx(const Sesion& s, const ConsultaExport& interna, const std::string& ruta) {
  auto archivo = ArchivoNuevo::crear(ruta);
  if (!archivo) return fallo_lxw(LXW_ERROR_CREATING_XLSX_FILE);
  HK_PROBAR(archivo->cerrar());

  Libro libro(archivo->ruta().string());
  if (!libro.get()) return fallo_lxw(LXW_ERROR_MEMORY_MALLOC_FAILED);
  lxw_worksheet* hoja = workbook_add_worksheet(libro.get(), kHojaExport);
  if (!hoja) return fallo_lxw(LXW_ERROR_MEMORY_MALLOC_FAILED);
  lxw_format* negrita = workbook_add_format(libro.get());
  if (!negrita) return fallo_lxw(LXW_ERROR_MEMORY_MALLOC_FAILED);
  format_set_bold(negrita);

  auto filas = abrir_consulta(s, {"SELECT * FROM " + interna.texto, interna.usa_sal});
  if (!filas) return filas.fallo();
  Cursor& c = filas->cursor;
  const uint64_t n = c.columnas();
  if (n > LXW_COL_MAX) return fuera_de_limites();

  auto nombres = engine_column_names(c);
  for (uint64_t j = 0; j < n; ++j) {
    lxw_error e = worksheet_write_string(hoja, 0, static_cast<lxw_col_t>(j), nombres[j].c_str(), negrita);
    if (e != LXW_NO_ERROR) return fallo_lxw(e);
  }

  std::string celda;
  std::string reserva;
  lxw_row_t fila = 0;
  for (;;) {
    auto hay = engine_rows_next(c);
    if (!hay) return hay.fallo();
    if (!*hay) break;
    if (fila == LXW_ROW_MAX - 1) return fuera_de_limites();
    ++fila;
    for (uint64_t j = 0; j < n; ++j) {
      if (c.es_nulo(j)) continue;
      // The writer takes NUL-terminated texts.
      std::string_view v = texto_de_celda_export(c, j, reserva);
      celda.assign(v.data(), v.size());
      lxw_error e = worksheet_write_string(hoja, fila, static_cast<lxw_col_t>(j), celda.c_str(), nullptr);
      if (e != LXW_NO_ERROR) return fallo_lxw(e);
    }
  }
  lxw_error e = libro.guardar();
  if (e != LXW_NO_ERROR) return fallo_lxw(e);
  auto listo = archivo->confirmar();
  if (!listo) return fallo_lxw(LXW_ERROR_CREATING_XLSX_FILE);
  return exito();
}

struct LibroXlsx::Estado {
  explicit Estado(ArchivoNuevo a) : archivo(std::move(a)), libro(archivo.ruta().string()) {}
  // Destroyed in reverse order: the unsaved workbook is freed, then the new file removed.
  ArchivoNuevo archivo;
  Libro libro;
  lxw_format* negrita = nullptr;
};

LibroXlsx::LibroXlsx(std::unique_ptr<Estado> e) : e_(std::move(e)) {}
LibroXlsx::LibroXlsx(LibroXlsx&&) noexcept = default;
LibroXlsx::~LibroXlsx() = default;

Resultado<LibroXlsx> LibroXlsx::crear(const std::string& ruta) {
  auto archivo = ArchivoNuevo::crear(ruta);
  if (!archivo) return fallo_lxw(LXW_ERROR_CREATING_XLSX_FILE);
  HK_PROBAR(archivo->cerrar());
  auto e = std::make_unique<Estado>(std::move(*archivo));
  if (!e->libro.get()) return fallo_lxw(LXW_ERROR_MEMORY_MALLOC_FAILED);
  e->negrita = workbook_add_format(e->libro.get());
  if (!e->negrita) return fallo_lxw(LXW_ERROR_MEMORY_MALLOC_FAILED);
  format_set_bold(e->negrita);
  return LibroXlsx(std::move(e));
}

Resultado<void> LibroXlsx::hoja_pares(std::string_view nombre,
                                      std::span<const std::pair<std::string, std::string>> pares, double ancho_a,
                                      double ancho_b) {
  lxw_worksheet* hoja = workbook_add_worksheet(e_->libro.get(), std::string(nombre).c_str());
  if (!hoja) return fallo_lxw(LXW_ERROR_MEMORY_MALLOC_FAILED);
  if (pares.size() > LXW_ROW_MAX) return fuera_de_limites();
  for (size_t i = 0; i < pares.size(); ++i) {
    auto fila = static_cast<lxw_row_t>(i);
    lxw_error e = worksheet_write_string(hoja, fila, 0, pares[i].first.c_str(), e_->negrita);
    if (e == LXW_NO_ERROR) e = worksheet_write_string(hoja, fila, 1, pares[i].second.c_str(), nullptr);
    if (e != LXW_NO_ERROR) return fallo_lxw(e);
  }
  lxw_error e = worksheet_set_column(hoja, 0, 0, ancho_a, nullptr);
  if (e == LXW_NO_ERROR) e = worksheet_set_column(hoja, 1, 1, ancho_b, nullptr);
  if (e != LXW_NO_ERROR) return fallo_lxw(e);
  return exito();
}

Resultado<void> LibroXlsx::hoja_tabla(std::string_view nombre, const Sesion& s, std::string_view tabla) {
  lxw_worksheet* hoja = workbook_add_worksheet(e_->libro.get(), std::string(nombre).c_str());
  if (!hoja) return fallo_lxw(LXW_ERROR_MEMORY_MALLOC_FAILED);
  auto filas = abrir_consulta(s, {"SELECT * FROM " + comillas(tabla), false});
  if (!filas) return filas.fallo();
  Cursor& c = filas->cursor;
  const uint64_t n = c.columnas();
  if (n > LXW_COL_MAX) return fuera_de_limites();
  auto nombres = engine_column_names(c);
  for (uint64_t j = 0; j < n; ++j) {
    lxw_error e = worksheet_write_string(hoja, 0, static_cast<lxw_col_t>(j), nombres[j].c_str(), e_->negrita);
    if (e != LXW_NO_ERROR) return fallo_lxw(e);
  }
  std::string celda;
  std::string reserva;
  lxw_row_t fila = 0;
  for (;;) {
    auto hay = engine_rows_next(c);
    if (!hay) return hay.fallo();
    if (!*hay) break;
    if (fila == LXW_ROW_MAX - 1) return fuera_de_limites();
    ++fila;
    for (uint64_t j = 0; j < n; ++j) {
      if (c.es_nulo(j)) continue;
      std::string_view v = texto_de_celda_export(c, j, reserva);
      celda.assign(v.data(), v.size());
      lxw_error e = worksheet_write_string(hoja, fila, static_cast<lxw_col_t>(j), celda.c_str(), nullptr);
      if (e != LXW_NO_ERROR) return fallo_lxw(e);
    }
  }
  return exito();
}

Resultado<void> LibroXlsx::guardar() {
  lxw_error e = e_->libro.guardar();
  if (e != LXW_NO_ERROR) return fallo_lxw(e);
  auto listo = e_->archivo.confirmar();
  if (!listo) return fallo_lxw(LXW_ERROR_CREATING_XLSX_FILE);
  return exito();
}

}  // namespace hk
