// Reader of legacy Excel workbooks: the BIFF8 records of Excel 97 and later and the BIFF5/BIFF7
// records of Excel 5.0 and 95, in the workbook stream of a compound file ("Workbook" or
// "Book"; the records, not the name, tell the version). Number cells are typed by their cell
// format, so dates keep their serial number and durations their [h]:mm:ss nature; booleans and
// error values come through as such. The byte strings of BIFF5 are decoded by the workbook's
// code page.
#include <unicode/ucnv.h>

#include <fstream>
#include <map>

#include "base/conversor_icu.h"
#include "leer/libro.h"
#include "leer/libro/archivo_cfb.h"
#include "leer/libro/celda_binaria.h"
#include "leer/libro/filas_hoja.h"
#include "leer/libro/formato_numero.h"

namespace hk {

namespace {

using binario::le16;
using binario::le32;

enum : uint16_t {
  kBof = 0x0809,
  kFin = 0x000A,
  kContinuacion = 0x003C,
  kClave = 0x002F,
  kModoFecha = 0x0022,
  kHoja = 0x0085,
  kTextosCompartidos = 0x00FC,
  kFormato = 0x041E,
  kFormatoCelda = 0x00E0,
  kNumero = 0x0203,
  kRk = 0x027E,
  kVariosRk = 0x00BD,
  kEtiquetaCompartida = 0x00FD,
  kEtiqueta = 0x0204,
  kBooleanoError = 0x0205,
  kFormula = 0x0006,
  kFormula3 = 0x0206,  // the FORMULA record of older versions, still written by some programs
  kFormula4 = 0x0406,
  kTextoFormula = 0x0207,
  kEtiquetaRica = 0x00D6,
  kCodigoPagina = 0x0042,
};

constexpr char kClaveTexto[] = "The workbook is password-protected. Remove the password in Excel and try again.";
constexpr char kAntiguo[] =
    "This .xls workbook was saved in a format older than Excel 5.0 (Excel 2, 3 or 4), which cannot be "
    "read. Save it in a newer Excel format and try again.";

// True when the file begins with the first record of a single-stream workbook of Excel 2, 3
// or 4, which are not compound files.
bool es_biff_antiguo(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  uint8_t cab[8] = {};
  if (!f.read(reinterpret_cast<char*>(cab), sizeof cab)) return false;
  const uint16_t tipo = le16(cab), tam = le16(cab + 2), version = le16(cab + 4);
  if (tipo == 0x0009 || tipo == 0x0209 || tipo == 0x0409) return tam >= 4 && tam <= 16;
  return tipo == 0x0809 && tam >= 8 && tam <= 32 && (version == 0x0400 || version == 0x0300);
}

// The converter name of a Windows code page number as the CODEPAGE record gives it.
std::string nombre_pagina(uint16_t cp) {
  switch (cp) {
    case 367: return "US-ASCII";
    case 874: return "windows-874";
    case 932: return "windows-31j";
    case 936: return "windows-936";
    case 949: return "windows-949";
    case 950: return "windows-950";
    case 1361: return "ibm-1361";
    case 10000:
    case 32768: return "macintosh";
    case 32769: return "windows-1252";
    default: break;
  }
  if (cp >= 1250 && cp <= 1258) return "windows-" + std::to_string(cp);
  if (cp >= 437 && cp <= 869) return "ibm-" + std::to_string(cp);
  return "cp" + std::to_string(cp);
}

// Decodes the byte strings of a BIFF5 workbook.
class PaginaCodigos {
 public:
  PaginaCodigos() = default;
  PaginaCodigos(const PaginaCodigos&) = delete;
  PaginaCodigos& operator=(const PaginaCodigos&) = delete;
  // Opens the converter of the code page; failure names it.
  Resultado<void> abrir(uint16_t cp) {
    c_ = abrir_conversor_icu(nombre_pagina(cp));
    if (!c_) {
      return fallo("The .xls workbook uses the code page " + std::to_string(cp) + ", which cannot be decoded.");
    }
    return exito();
  }
  void decodificar(const uint8_t* p, size_t n, std::string& destino) {
    // Not expected to fail with the converter's own substitution; a text is never dropped unseen.
    if (!decodificar_icu(c_.get(), std::string_view(reinterpret_cast<const char*>(p), n), destino))
      destino.append("\xEF\xBF\xBD");
  }

 private:
  ConversorIcu c_;
};

// The length of a string of a record, in one or two bytes at `pos` (moved past them); false
// when the record ends before the length and `despues` more bytes.
bool largo_en_registro(const std::vector<uint8_t>& c, size_t& pos, bool largo_doble, size_t despues, size_t& cch) {
  const size_t ancho = largo_doble ? 2 : 1;
  if (pos + ancho + despues > c.size()) return false;
  cch = largo_doble ? le16(c.data() + pos) : c[pos];
  pos += ancho;
  return true;
}

// A byte string of a BIFF5 record: its length in one or two bytes at `pos`, then the bytes.
bool bytes_en_registro(const std::vector<uint8_t>& c, size_t pos, bool largo_doble, std::string& destino) {
  size_t cch;
  if (!largo_en_registro(c, pos, largo_doble, 0, cch)) return false;
  if (cch > c.size() - pos) return false;
  destino.assign(reinterpret_cast<const char*>(c.data() + pos), cch);
  return true;
}

// Records of a BIFF stream, read one after another from a position.
class LectorBiff {
 public:
  LectorBiff(FlujoCfb& flujo, uint64_t pos) : f_(flujo), pos_(pos) {}

  // The next record; false at the end of the stream.
  Resultado<bool> siguiente() {
    uint8_t cab[4];
    if (pos_ + 4 > f_.tamano()) return false;
    if (!f_.leer(pos_, cab, 4)) return cfb_danado("its workbook stream cannot be read");
    tipo_ = le16(cab);
    uint16_t tam = le16(cab + 2);
    cuerpo_.resize(tam);
    if (!f_.leer(pos_ + 4, cuerpo_.data(), tam)) return cfb_danado("a record runs past the end of the workbook stream");
    pos_ += 4u + tam;
    return true;
  }
  // The type of the next record without reading it (0xFFFF at the end of the stream).
  uint16_t tipo_siguiente() {
    uint8_t cab[2];
    if (pos_ + 4 > f_.tamano() || !f_.leer(pos_, cab, 2)) return 0xFFFF;
    return le16(cab);
  }
  uint16_t tipo() const { return tipo_; }
  const std::vector<uint8_t>& cuerpo() const { return cuerpo_; }

 private:
  FlujoCfb& f_;
  uint64_t pos_;
  uint16_t tipo_ = 0;
  std::vector<uint8_t> cuerpo_;
};

// A record and its CONTINUE records, read as one sequence of bytes; texts that cross from one
// record into the next carry a fresh option byte at the start of the next record.
class Segmentos {
 public:
  void agregar(const std::vector<uint8_t>& parte) { partes_.push_back(parte); }

  bool byte(uint8_t& v) {
    if (!avanzar_si_fin()) return false;
    v = partes_[i_][pos_++];
    return true;
  }
  bool u16(uint16_t& v) {
    uint8_t a, b;
    if (!byte(a) || !byte(b)) return false;
    v = static_cast<uint16_t>(a | (b << 8));
    return true;
  }
  bool u32(uint32_t& v) {
    uint16_t a, b;
    if (!u16(a) || !u16(b)) return false;
    v = a | (static_cast<uint32_t>(b) << 16);
    return true;
  }
  // Whether every byte of the record and its CONTINUE records has been read.
  bool al_final() { return !avanzar_si_fin(); }
  bool saltar(uint64_t n) {
    while (n > 0) {
      if (!avanzar_si_fin()) return false;
      size_t k = static_cast<size_t>(std::min<uint64_t>(n, partes_[i_].size() - pos_));
      pos_ += k;
      n -= k;
    }
    return true;
  }
  // `cch` characters, one or two bytes each as `alto` says, appended to `destino` as UTF-8.
  bool texto(size_t cch, bool alto, std::string& destino) {
    while (cch > 0) {
      if (pos_ == partes_[i_].size()) {
        if (i_ + 1 >= partes_.size()) return false;
        ++i_;
        pos_ = 0;
        uint8_t opciones;
        if (!byte(opciones)) return false;
        alto = (opciones & 1) != 0;
      }
      size_t ancho = alto ? 2 : 1;
      size_t k = std::min(cch, (partes_[i_].size() - pos_) / ancho);
      if (k == 0) return false;
      const uint8_t* p = partes_[i_].data() + pos_;
      if (alto)
        binario::anexar_utf16le(destino, p, k);
      else
        binario::anexar_latin1(destino, p, k);
      pos_ += k * ancho;
      cch -= k;
    }
    return true;
  }

 private:
  bool avanzar_si_fin() {
    while (i_ < partes_.size() && pos_ == partes_[i_].size()) {
      if (i_ + 1 >= partes_.size()) return false;
      ++i_;
      pos_ = 0;
    }
    return i_ < partes_.size();
  }

  std::vector<std::vector<uint8_t>> partes_;
  size_t i_ = 0;
  size_t pos_ = 0;
};

// Reads a record and the CONTINUE records after it.
Resultado<Segmentos> con_continuaciones(LectorBiff& lector) {
  Segmentos s;
  s.agregar(lector.cuerpo());
  while (lector.tipo_siguiente() == kContinuacion) {
    auto r = lector.siguiente();
    if (!r.ok()) return r.fallo();
    s.agregar(lector.cuerpo());
  }
  return s;
}

// A text with a one- or two-byte length and an option byte, inside one record from `pos`.
bool texto_en_registro(const std::vector<uint8_t>& c, size_t pos, bool largo_doble, std::string& destino) {
  size_t cch;
  if (!largo_en_registro(c, pos, largo_doble, 1, cch)) return false;
  bool alto = (c[pos++] & 1) != 0;
  size_t bytes = cch * (alto ? 2 : 1);
  if (bytes > c.size() - pos) return false;
  if (alto)
    binario::anexar_utf16le(destino, c.data() + pos, cch);
  else
    binario::anexar_latin1(destino, c.data() + pos, cch);
  return true;
}

// Receives the cells of a sheet in the order of the file.
class Receptor {
 public:
  virtual ~Receptor() = default;
  virtual Resultado<bool> celda(uint32_t fila, uint32_t col, Celda&& c) = 0;
  // The text result of the formula cell given last.
  virtual void texto_formula(std::string&& texto) = 0;
};

class LectorXls final : public LectorLibro {
 public:
  Resultado<void> abrir(const std::string& ruta);

  const std::vector<std::string>& hojas() const override { return nombres_; }
  Resultado<RangoHoja> rango(size_t hoja) override;
  Resultado<void> recorrer(size_t hoja, const VisitaFila& visita) override;

 private:
  struct Hoja {
    uint32_t inicio = 0;
    uint8_t tipo = 0;
    bool medida = false;
    bool desordenada = false;  // its cells do not come in row order
    ExtensionHoja limites;
  };

  Resultado<void> leer_globales();
  Resultado<const ExtensionHoja*> limites(size_t hoja);
  Resultado<void> leer_celdas(const Hoja& hoja, Receptor& receptor);
  ClaseFormato clase(uint16_t ixfe) const { return ixfe < clases_.size() ? clases_[ixfe] : ClaseFormato::numero; }
  // A text of a cell record at `pos`: a Unicode string in BIFF8, a byte string in BIFF5.
  bool texto_celda(const std::vector<uint8_t>& c, size_t pos, std::string& destino) {
    if (biff8_) return texto_en_registro(c, pos, true, destino);
    std::string bytes;
    if (!bytes_en_registro(c, pos, true, bytes)) return false;
    pagina_.decodificar(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), destino);
    return true;
  }

  std::unique_ptr<ArchivoCfb> cfb_;
  FlujoCfb flujo_;
  std::vector<std::string> nombres_;
  std::vector<Hoja> hojas_;
  binario::TablaTextos sst_;
  std::vector<ClaseFormato> clases_;
  bool de_1904_ = false;
  bool biff8_ = true;
  PaginaCodigos pagina_;
};

Resultado<void> LectorXls::abrir(const std::string& ruta) {
  auto cfb = ArchivoCfb::abrir(ruta);
  if (!cfb.ok()) {
    if (es_biff_antiguo(ruta)) return fallo(kAntiguo);
    return cfb.fallo();
  }
  cfb_ = std::move(*cfb);
  // Names compare without case; Excel 5.0 and 95 name the stream "Book".
  const char* flujo = cfb_->tiene("Workbook") ? "Workbook" : cfb_->tiene("Book") ? "Book" : nullptr;
  if (!flujo) {
    if (cfb_->tiene("EncryptionInfo") || cfb_->tiene("EncryptedPackage")) return fallo(kClaveTexto);
    return fallo("The file is not an .xls workbook.");
  }
  auto f = cfb_->flujo(flujo);
  if (!f.ok()) return f.fallo();
  flujo_ = std::move(*f);
  return leer_globales();
}

Resultado<void> LectorXls::leer_globales() {
  LectorBiff lector(flujo_, 0);
  auto r = lector.siguiente();
  if (!r.ok()) return r.fallo();
  if (!*r || lector.tipo() != kBof || lector.cuerpo().size() < 4) {
    // BIFF2 to BIFF4 begin with other record numbers.
    return fallo(kAntiguo);
  }
  // BIFF8 says 0x0600, BIFF5 and BIFF7 0x0500.
  const uint16_t version = le16(lector.cuerpo().data());
  if (version != 0x0600 && version != 0x0500) return fallo(kAntiguo);
  biff8_ = version == 0x0600;
  HK_PROBAR(pagina_.abrir(1252));
  std::map<uint16_t, ClaseFormato> formatos;
  std::map<uint16_t, std::string> codigos_biff5;  // decoded once the code page is known
  std::vector<std::string> nombres_biff5;
  std::vector<uint16_t> formatos_celda;
  while (true) {
    r = lector.siguiente();
    if (!r.ok()) return r.fallo();
    if (!*r) return cfb_danado("the workbook stream ends before its end record");
    const auto& c = lector.cuerpo();
    switch (lector.tipo()) {
      case kFin: {
        for (const auto& [id, bytes] : codigos_biff5) {
          std::string codigo;
          pagina_.decodificar(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), codigo);
          formatos[id] = clasificar_formato(codigo);
        }
        for (const auto& bytes : nombres_biff5) {
          std::string nombre;
          pagina_.decodificar(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nombre);
          nombres_.push_back(std::move(nombre));
        }
        clases_ = binario::clases_de_formatos(formatos, formatos_celda);
        return exito();
      }
      case kCodigoPagina:
        if (!biff8_ && c.size() >= 2) HK_PROBAR(pagina_.abrir(le16(c.data())));
        break;
      case kClave: return fallo(kClaveTexto);
      case kModoFecha:
        if (c.size() >= 2) de_1904_ = le16(c.data()) == 1;
        break;
      case kHoja: {
        if (c.size() < 8) return cfb_danado("a sheet record is too short");
        Hoja h;
        h.inicio = le32(c.data());
        h.tipo = c[5];
        std::string nombre;
        if (!(biff8_ ? texto_en_registro(c, 6, false, nombre) : bytes_en_registro(c, 6, false, nombre)))
          return cfb_danado("a sheet name runs past its record");
        if (h.tipo == 6) break;  // Visual Basic module, not a sheet
        if (biff8_)
          nombres_.push_back(std::move(nombre));
        else
          nombres_biff5.push_back(std::move(nombre));
        hojas_.push_back(h);
        break;
      }
      case kFormato: {
        // A damaged format leaves the cells that use it in the general format.
        if (c.size() < 2) break;
        const uint16_t id = le16(c.data());
        std::string codigo;
        if (biff8_ ? !texto_en_registro(c, 2, true, codigo) : !bytes_en_registro(c, 2, false, codigo)) {
          formatos[id] = ClaseFormato::numero;
          codigos_biff5.erase(id);
        } else if (biff8_) {
          formatos[id] = clasificar_formato(codigo);
        } else {
          codigos_biff5[id] = std::move(codigo);
        }
        break;
      }
      case kFormatoCelda:
        if (c.size() < 4) return cfb_danado("a cell format record is too short");
        formatos_celda.push_back(le16(c.data() + 2));
        break;
      case kTextosCompartidos: {
        auto s = con_continuaciones(lector);
        if (!s.ok()) return s.fallo();
        uint32_t total, unicos;
        if (!s->u32(total) || !s->u32(unicos)) return cfb_danado("the shared strings are cut short");
        // The stated count may exceed the strings written: those there are read, and a cell
        // naming one past them is the fault.
        for (uint32_t i = 0; i < unicos && !s->al_final(); ++i) {
          uint16_t cch;
          uint8_t opciones;
          if (!s->u16(cch) || !s->byte(opciones)) return cfb_danado("the shared strings are cut short");
          uint16_t corridas = 0;
          uint32_t extra = 0;
          if ((opciones & 0x08) && !s->u16(corridas)) return cfb_danado("the shared strings are cut short");
          if ((opciones & 0x04) && !s->u32(extra)) return cfb_danado("the shared strings are cut short");
          if (!s->texto(cch, (opciones & 1) != 0, sst_.datos()) || !s->saltar(4ull * corridas + extra))
            return cfb_danado("the shared strings are cut short");
          sst_.cerrar();
        }
        break;
      }
      default: break;
    }
  }
}

Resultado<void> LectorXls::leer_celdas(const Hoja& hoja, Receptor& receptor) {
  if (hoja.tipo == 2) return exito();  // chart sheet: no cells
  LectorBiff lector(flujo_, hoja.inicio);
  auto r = lector.siguiente();
  if (!r.ok()) return r.fallo();
  if (!*r || lector.tipo() != kBof) return cfb_danado("a sheet does not begin where the workbook says");
  int profundidad = 1;
  auto danado_celda = [] { return cfb_danado("a cell record is too short"); };
  while (profundidad > 0) {
    r = lector.siguiente();
    if (!r.ok()) return r.fallo();
    if (!*r) break;  // a sheet cut short keeps the cells read so far
    const auto& c = lector.cuerpo();
    uint16_t tipo = lector.tipo();
    if (tipo == kBof) {
      ++profundidad;  // an embedded chart
      continue;
    }
    if (tipo == kFin) {
      --profundidad;
      continue;
    }
    if (profundidad != 1) continue;
    if (tipo == kTextoFormula) {
      std::string texto;
      if (!biff8_) {
        if (!texto_celda(c, 0, texto)) return cfb_danado("a formula text is cut short");
        receptor.texto_formula(std::move(texto));
        continue;
      }
      auto s = con_continuaciones(lector);
      if (!s.ok()) return s.fallo();
      uint16_t cch;
      uint8_t opciones;
      if (!s->u16(cch) || !s->byte(opciones) || !s->texto(cch, (opciones & 1) != 0, texto))
        return cfb_danado("a formula text is cut short");
      receptor.texto_formula(std::move(texto));
      continue;
    }
    if (tipo == kFormula3 || tipo == kFormula4) tipo = kFormula;
    if (tipo != kNumero && tipo != kRk && tipo != kVariosRk && tipo != kEtiquetaCompartida && tipo != kEtiqueta &&
        tipo != kEtiquetaRica && tipo != kBooleanoError && tipo != kFormula)
      continue;
    if (c.size() < 6) return danado_celda();
    uint32_t fila = le16(c.data());
    uint32_t col = le16(c.data() + 2);
    uint16_t ixfe = le16(c.data() + 4);
    if (col >= kColumnasMaximas) return cfb_danado("a cell lies beyond the last column");
    Resultado<bool> seguir = true;
    switch (tipo) {
      case kNumero:
        if (c.size() < 14) return danado_celda();
        seguir = receptor.celda(fila, col,
                                binario::celda_de_numero(binario::le_double(c.data() + 6), clase(ixfe), de_1904_));
        break;
      case kRk:
        if (c.size() < 10) return danado_celda();
        seguir = receptor.celda(fila, col, binario::celda_de_rk(le32(c.data() + 6), clase(ixfe), de_1904_));
        break;
      case kVariosRk: {
        if (c.size() < 12 || (c.size() - 6) % 6 != 0) return danado_celda();
        size_t n = (c.size() - 6) / 6;
        if (col + n > kColumnasMaximas) return cfb_danado("a cell lies beyond the last column");
        for (size_t k = 0; k < n; ++k) {
          const uint8_t* p = c.data() + 4 + 6 * k;
          seguir = receptor.celda(fila, col + static_cast<uint32_t>(k),
                                  binario::celda_de_rk(le32(p + 2), clase(le16(p)), de_1904_));
          if (!seguir.ok() || !*seguir) break;
        }
        break;
      }
      case kEtiquetaCompartida: {
        if (c.size() < 10) return danado_celda();
        uint32_t i = le32(c.data() + 6);
        if (i >= sst_.size()) return cfb_danado("a cell refers to a missing shared string");
        Celda t;
        t.tipo = Celda::Tipo::texto;
        t.texto = sst_[i];
        seguir = receptor.celda(fila, col, std::move(t));
        break;
      }
      case kEtiqueta:
      case kEtiquetaRica: {
        Celda t;
        t.tipo = Celda::Tipo::texto;
        if (!texto_celda(c, 6, t.texto)) return cfb_danado("a cell text runs past its record");
        seguir = receptor.celda(fila, col, std::move(t));
        break;
      }
      case kBooleanoError:
        if (c.size() < 8) return danado_celda();
        seguir =
            receptor.celda(fila, col, c[7] ? binario::celda_de_error(c[6]) : binario::celda_de_booleano(c[6] != 0));
        break;
      case kFormula: {
        if (c.size() < 20) return danado_celda();
        const uint8_t* v = c.data() + 6;
        if (le16(v + 6) != 0xFFFF) {
          seguir = receptor.celda(fila, col, binario::celda_de_numero(binario::le_double(v), clase(ixfe), de_1904_));
        } else if (v[0] == 1) {
          seguir = receptor.celda(fila, col, binario::celda_de_booleano(v[2] != 0));
        } else if (v[0] == 2) {
          seguir = receptor.celda(fila, col, binario::celda_de_error(v[2]));
        } else if (v[0] == 0 || v[0] == 3) {
          // The text itself follows in its own record (none for an empty text).
          Celda t;
          t.tipo = Celda::Tipo::texto;
          seguir = receptor.celda(fila, col, std::move(t));
        }
        break;
      }
      default: break;
    }
    if (!seguir.ok()) return seguir.fallo();
    if (!*seguir) return exito();
  }
  return exito();
}

// Finds the used range: the rectangle of the cells that hold a value, and whether the cells
// come in row order.
class Medidor final : public Receptor {
 public:
  Resultado<bool> celda(uint32_t fila, uint32_t col, Celda&&) override {
    if (fila < ultima_fila_) desordenada = true;
    ultima_fila_ = fila;
    limites.anotar(uint64_t{fila} + 1, uint64_t{col} + 1);
    return true;
  }
  void texto_formula(std::string&&) override {}
  ExtensionHoja limites;
  bool desordenada = false;

 private:
  uint32_t ultima_fila_ = 0;
};

// Gives each cell to `poner` and a formula's text result to the text cell given last.
template <class Poner, class Ultima>
class ReceptorDe final : public Receptor {
 public:
  ReceptorDe(Poner& poner, Ultima& ultima) : poner_(poner), ultima_(ultima) {}
  Resultado<bool> celda(uint32_t fila, uint32_t col, Celda&& c) override { return poner_(fila, col, std::move(c)); }
  void texto_formula(std::string&& texto) override {
    if (Celda* c = ultima_(); c && c->tipo == Celda::Tipo::texto) c->texto = std::move(texto);
  }

 private:
  Poner& poner_;
  Ultima& ultima_;
};

Resultado<const ExtensionHoja*> LectorXls::limites(size_t hoja) {
  if (hoja >= hojas_.size()) return fallo_sin_hoja(hoja);
  Hoja& h = hojas_[hoja];
  if (!h.medida) {
    Medidor m;
    HK_PROBAR(leer_celdas(h, m));
    h.limites = m.limites;
    h.desordenada = m.desordenada;
    h.medida = true;
  }
  return &h.limites;
}

Resultado<RangoHoja> LectorXls::rango(size_t hoja) {
  auto l = limites(hoja);
  if (!l.ok()) return l.fallo();
  return (*l)->rango();
}

Resultado<void> LectorXls::recorrer(size_t hoja, const VisitaFila& visita) {
  auto l = limites(hoja);
  if (!l.ok()) return l.fallo();
  return recorrer_celdas(**l, hojas_[hoja].desordenada, visita, [&](auto& poner, auto& ultima) {
    ReceptorDe receptor(poner, ultima);
    return leer_celdas(hojas_[hoja], receptor);
  });
}

}  // namespace

Resultado<std::unique_ptr<LectorLibro>> abrir_xls(const std::string& ruta) {
  auto lector = std::make_unique<LectorXls>();
  HK_PROBAR(lector->abrir(ruta));
  return std::unique_ptr<LectorLibro>(std::move(lector));
}

}  // namespace hk
