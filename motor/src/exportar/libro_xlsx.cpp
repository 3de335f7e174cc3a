#include "exportar/libro_xlsx.h"

#include <stdlib.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>

#include "base/error_so.h"
#include "base/guardas.h"
#include "exportar/archivo_nuevo.h"
#include "exportar/texto_xlsx.h"
#include "leer/libro/marcas_xml.h"

namespace hk {

namespace {

Fallo fuera_de_limites() { return fallo("Row or column exceeds Excel's allowed limits (1,048,576 x 16,384)."); }

// The package was saved but does not hold what was written: some write of the writer failed
// without telling.
Fallo incompleto() { return fallo("The workbook could not be written completely (a write failed)."); }

// A new folder for the writer's temporary files, removed with the object.
class CarpetaPrivada {
 public:
  static Resultado<CarpetaPrivada> crear(const std::filesystem::path& dentro_pedido) {
    std::error_code ec;
    std::filesystem::path dentro = dentro_pedido.empty() ? std::filesystem::temp_directory_path(ec) : dentro_pedido;
    if (ec) dentro = "/tmp";
    std::string plantilla = (dentro / "halvenkit-xlsx-XXXXXX").string();
    if (!::mkdtemp(plantilla.data())) return fallo_so(errno);
    CarpetaPrivada c;
    c.ruta_ = plantilla;
    return c;
  }
  CarpetaPrivada(CarpetaPrivada&& o) noexcept : ruta_(std::move(o.ruta_)) { o.ruta_.clear(); }
  CarpetaPrivada& operator=(CarpetaPrivada&&) = delete;
  ~CarpetaPrivada() {
    std::error_code ec;
    if (!ruta_.empty()) std::filesystem::remove_all(ruta_, ec);
  }
  const std::string& ruta() const { return ruta_; }

 private:
  CarpetaPrivada() = default;
  std::string ruta_;
};

// Counts the row and cell tags of a sheet part as the writer writes them ("<row " and "<c ";
// a "<" inside a text is always escaped) and checks that the part ends with its root's end tag.
class ContarHoja {
 public:
  void agregar(std::string_view trozo) {
    cola_.append(trozo);
    std::string_view t(cola_);
    size_t resto = t.size();  // where the bytes kept for the next piece begin
    for (size_t i = t.find('<'); i != std::string_view::npos; i = t.find('<', i + 1)) {
      if (t.size() - i < 5) {  // a tag that may go on in the next piece
        resto = i;
        break;
      }
      if (t.compare(i, 3, "<c ") == 0)
        ++celdas;
      else if (t.compare(i, 5, "<row ") == 0)
        ++filas;
    }
    cola_.erase(0, resto);
    fin_.append(trozo);
    if (fin_.size() > 64) fin_.erase(0, fin_.size() - 64);
  }
  bool completa() const {
    std::string_view f(fin_);
    while (!f.empty() && (f.back() == '\n' || f.back() == '\r' || f.back() == ' ')) f.remove_suffix(1);
    return termina_en(f, "</worksheet>");
  }
  uint64_t filas = 0, celdas = 0;

 private:
  static bool termina_en(std::string_view s, std::string_view fin) {
    return s.size() >= fin.size() && s.substr(s.size() - fin.size()) == fin;
  }
  std::string cola_, fin_;
};

class SoloAnalizar : public ManejadorXml {
 public:
  void inicio(std::string_view, const char**) override {}
  void fin(std::string_view) override {}
};

bool termina_en(std::string_view s, std::string_view fin) {
  return s.size() >= fin.size() && s.substr(s.size() - fin.size()) == fin;
}

// Reads the saved package back: every entry inflates with its checksum, every XML part is
// whole, and each sheet holds the rows and cells that were written into it.
Resultado<void> comprobar_paquete(const std::string& ruta, const std::vector<std::pair<uint64_t, uint64_t>>& esperado) {
  int err = 0;
  Zip z(zip_open(ruta.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
  if (!z) return incompleto();
  const zip_int64_t n = zip_get_num_entries(z.get(), 0);
  size_t hojas_vistas = 0;
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* nombre_c = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), 0);
    if (!nombre_c) return incompleto();
    std::string_view nombre(nombre_c);
    EntradaZip f(zip_fopen_index(z.get(), static_cast<zip_uint64_t>(i), 0));
    if (!f) return incompleto();
    FuenteBytes fuente = [&](char* destino, size_t cuanto) -> Resultado<size_t> {
      zip_int64_t r = zip_fread(f.get(), destino, cuanto);
      if (r < 0) return incompleto();
      return static_cast<size_t>(r);
    };
    if (!termina_en(nombre, ".xml") && !termina_en(nombre, ".rels")) {
      char buf[1 << 14];
      for (;;) {
        auto r = fuente(buf, sizeof buf);
        if (!r) return r.fallo();
        if (*r == 0) break;
      }
      continue;
    }
    constexpr std::string_view kHoja = "xl/worksheets/sheet";
    if (nombre.substr(0, kHoja.size()) == kHoja) {
      ContarHoja c;
      std::vector<char> buf(1 << 20);
      for (;;) {
        auto r = fuente(buf.data(), buf.size());
        if (!r) return r.fallo();
        if (*r == 0) break;
        c.agregar(std::string_view(buf.data(), *r));
      }
      if (!c.completa()) return incompleto();
      size_t k = 0;
      auto numero = nombre.substr(kHoja.size(), nombre.size() - kHoja.size() - 4);
      for (char ch : numero) k = k * 10 + static_cast<size_t>(ch - '0');
      if (k == 0 || k > esperado.size() || c.filas != esperado[k - 1].first || c.celdas != esperado[k - 1].second)
        return incompleto();
      ++hojas_vistas;
    } else {
      SoloAnalizar s;
      if (!analizar_marcas(fuente, s, nombre)) return incompleto();
    }
  }
  if (hojas_vistas != esperado.size()) return incompleto();
  return exito();
}

// A write error of the writer's storage for a sheet's rows, which the writer itself keeps
// to itself.
Resultado<void> revisar_temporal(lxw_worksheet* h) {
  std::FILE* f = h->optimize_tmpfile;
  if (!f) return exito();
  errno = 0;
  if (std::fflush(f) != 0 || std::ferror(f)) return errno ? fallo_so(errno) : incompleto();
  return exito();
}

}  // namespace

Fallo fallo_lxw(lxw_error e) {
  if (e == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE) return fuera_de_limites();
  return fallo(lxw_strerror(e));
}

LibroXlsx::~LibroXlsx() {
  if (wb_) lxw_workbook_free(wb_);
}

Resultado<lxw_worksheet*> LibroXlsx::agregar_hoja(const std::string& nombre) {
  lxw_worksheet* h = workbook_add_worksheet(wb_, nombre.c_str());
  if (!h) {
    lxw_error e = workbook_validate_sheet_name(wb_, nombre.c_str());
    return fallo_lxw(e != LXW_NO_ERROR ? e : LXW_ERROR_MEMORY_MALLOC_FAILED);
  }
  hojas_.push_back({h});
  return h;
}

Resultado<lxw_format*> LibroXlsx::agregar_formato() {
  lxw_format* f = workbook_add_format(wb_);
  if (!f) return fallo_lxw(LXW_ERROR_MEMORY_MALLOC_FAILED);
  return f;
}

Resultado<lxw_format*> LibroXlsx::negrita() {
  if (!negrita_) {
    auto f = agregar_formato();
    if (!f) return f.fallo();
    format_set_bold(*f);
    negrita_ = *f;
  }
  return negrita_;
}

Resultado<void> LibroXlsx::ancho_columna(lxw_worksheet* hoja, lxw_col_t col, double ancho) {
  if (!buscar(hoja)) return fallo_lxw(LXW_ERROR_NULL_PARAMETER_IGNORED);
  lxw_error e = worksheet_set_column(hoja, col, col, ancho, nullptr);
  if (e != LXW_NO_ERROR) return fallo_lxw(e);
  return exito();
}

LibroXlsx::Hoja* LibroXlsx::buscar(lxw_worksheet* h) {
  for (auto& x : hojas_)
    if (x.h == h) return &x;
  return nullptr;
}

void LibroXlsx::contar(Hoja& h, lxw_row_t fila) {
  ++h.celdas;
  if (static_cast<int64_t>(fila) != h.ultima_fila) {
    ++h.filas;
    h.ultima_fila = fila;
  }
}

Resultado<void> LibroXlsx::texto(lxw_worksheet* hoja, lxw_row_t fila, lxw_col_t col, std::string_view texto,
                                 lxw_format* formato) {
  Hoja* h = buscar(hoja);
  if (!h) return fallo_lxw(LXW_ERROR_NULL_PARAMETER_IGNORED);
  escrito_.clear();
  escapar_texto_xlsx(texto, escrito_);
  lxw_error e = worksheet_write_string(hoja, fila, col, escrito_.c_str(), formato);
  if (e != LXW_NO_ERROR) return fallo_lxw(e);
  // The writer leaves out an empty text without a format.
  if (!escrito_.empty() || formato) contar(*h, fila);
  return exito();
}

Resultado<void> LibroXlsx::numero(lxw_worksheet* hoja, lxw_row_t fila, lxw_col_t col, double valor,
                                  lxw_format* formato) {
  Hoja* h = buscar(hoja);
  if (!h) return fallo_lxw(LXW_ERROR_NULL_PARAMETER_IGNORED);
  lxw_error e = worksheet_write_number(hoja, fila, col, valor, formato);
  if (e != LXW_NO_ERROR) return fallo_lxw(e);
  contar(*h, fila);
  return exito();
}

Resultado<void> guardar_libro_xlsx(const std::filesystem::path& ruta,
                                   const std::function<Resultado<void>(LibroXlsx&)>& llenar,
                                   const std::filesystem::path& temporal) {
  auto archivo = ArchivoNuevo::crear(ruta);
  if (!archivo) {
    // A target refused for what it is gets the same words as a CSV file would.
    if (archivo.tipo() == TipoFallo::entrada)
      return fallo("Can't save the file: " + archivo.error(), TipoFallo::entrada);
    return fallo_lxw(LXW_ERROR_CREATING_XLSX_FILE);
  }
  auto carpeta = CarpetaPrivada::crear(temporal);
  if (!carpeta) return carpeta.fallo();

  LibroXlsx libro;
  lxw_workbook_options op{};
  // Rows go to the writer's temporary storage as they are written, so memory does not grow
  // with the number of rows.
  op.constant_memory = LXW_TRUE;
  op.tmpdir = const_cast<char*>(carpeta->ruta().c_str());
  const std::string destino = archivo->ruta().string();
  libro.wb_ = workbook_new_opt(destino.c_str(), &op);
  if (!libro.wb_) return fallo_lxw(LXW_ERROR_CREATING_XLSX_FILE);

  HK_PROBAR(llenar(libro));

  std::vector<std::pair<uint64_t, uint64_t>> esperado;
  for (const auto& h : libro.hojas_) {
    HK_PROBAR(revisar_temporal(h.h));
    esperado.emplace_back(h.filas, h.celdas);
  }
  lxw_workbook* wb = libro.wb_;
  libro.wb_ = nullptr;
  lxw_error e = workbook_close(wb);
  if (e != LXW_NO_ERROR) return fallo_lxw(e);
  HK_PROBAR(comprobar_paquete(destino, esperado));
  if (!archivo->confirmar()) return fallo_lxw(LXW_ERROR_CREATING_XLSX_FILE);
  return exito();
}

}  // namespace hk
