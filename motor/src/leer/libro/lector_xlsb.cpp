// Reader of binary Office Open XML workbooks (.xlsb): a zip package of binary record parts.
// Sheets are streamed record by record, twice at most (once for the used range, once for the
// rows); shared strings and cell formats are read once when the workbook opens.
#include <map>

#include "leer/libro.h"
#include "leer/libro/archivo_cfb.h"
#include "leer/libro/celda_binaria.h"
#include "leer/libro/filas_hoja.h"
#include "leer/libro/formato_numero.h"
#include "leer/libro/paquete_xlsb.h"

namespace hk {

namespace {

using binario::le16;
using binario::le32;

// Record types the reader acts on; the loops below pass over other numbers. The cell types are
// also compared by range: 1 to 11 carry a column, 12 to 18 do not, and everything above 18 except
// kTextoRico is skipped as a non-cell, so a new cell type above 18 needs its own exception there.
enum : uint32_t {
  kFila = 0,
  kBlanco = 1,
  kRk = 2,
  kError = 3,
  kBooleano = 4,
  kReal = 5,
  kTexto = 6,
  kTextoCompartido = 7,
  kFormulaTexto = 8,
  kFormulaNumero = 9,
  kFormulaBooleano = 10,
  kFormulaError = 11,
  kCortoBlanco = 12,  // 12 to 18: the cell records 1 to 7 without their column
  kCortoTextoCompartido = 18,
  kElementoTextos = 19,
  kFormato = 44,
  kFormatoCelda = 47,
  kTextoRico = 62,
  kInicioDatos = 145,
  kFinDatos = 146,
  kPropiedadesLibro = 153,
  kHoja = 156,
  kInicioFormatosCelda = 617,
  kFinFormatosCelda = 618,
};

// Caps on the inflated size of a part, so that a small zip entry cannot expand without limit: 64
// MiB for the workbook and style parts, 512 MiB for the shared strings and 16 GiB for a sheet,
// which is streamed. The last needs the ull suffix, since 16 << 30 does not fit in 32 bits.
constexpr uint64_t kTopeParte = 64u << 20;
constexpr uint64_t kTopeTextos = 512u << 20;
constexpr uint64_t kTopeHoja = 16ull << 30;
constexpr char kClaveTexto[] = "The workbook is password-protected. Remove the password in Excel and try again.";

// Reads an XLWideString (a 4-byte count of UTF-16 code units, then the units) at `pos`.
// Answers false when it runs past `tam`; a count of 0xFFFFFFFF (a null string) gives "".
bool texto_ancho(const uint8_t* d, size_t tam, size_t& pos, std::string* destino) {
  // On success `pos` ends just past the string, so calls can be chained. The text is appended to
  // `destino`, not assigned, and a null `destino` only checks the bounds and moves on.
  if (pos + 4 > tam) return false;
  uint32_t cch = le32(d + pos);
  pos += 4;
  if (cch == 0xFFFFFFFFu) return true;
  // Dividing the remaining bytes avoids doubling `cch`, which would wrap in 32 bits: 0x80000000
  // units would come out as 0 bytes and pass. With 10 bytes left, 5 units fit and 6 are refused.
  if (cch > (tam - pos) / 2) return false;
  if (destino) binario::anexar_utf16le(*destino, d + pos, cch);
  pos += 2ull * cch;
  return true;
}

// Opening loads the sheet list, cell format classes and shared strings; the cells stay in their
// parts and are streamed again on each pass. The first request for a sheet's range or rows
// measures it, and the result is kept in its Hoja.
class LectorXlsb final : public LectorLibro {
 public:
  explicit LectorXlsb(PaqueteXlsb paquete) : paquete_(std::move(paquete)) {}
  Resultado<void> abrir();

  const std::vector<std::string>& hojas() const override { return nombres_; }
  Resultado<RangoHoja> rango(size_t hoja) override;
  Resultado<void> recorrer(size_t hoja, const VisitaFila& visita) override;

 private:
  struct Hoja {
    std::string parte;  // empty: a sheet without cells (chart or dialog sheet)
    // Set once `limites` holds the used range; until then that field is just its default.
    bool medida = false;
    bool desordenada = false;  // its rows do not come in order
    ExtensionHoja limites;
  };

  // Calls `cada(tipo, datos, tam)` for each record of a part (its inflated size capped at
  // `tope`) until the part ends or `cada` fails.
  template <class Cada>
  Resultado<void> por_registros(const std::string& parte, uint64_t tope, Cada&& cada);
  Resultado<void> leer_libro(const std::string& parte);
  Resultado<void> leer_estilos(const std::string& parte);
  Resultado<void> leer_textos(const std::string& parte);
  Resultado<const ExtensionHoja*> limites(size_t hoja);
  // Calls poner(fila, col, celda) for every cell with a value, in the order of the part; the
  // cell's value is filled only when `valores` is set.
  template <class Poner>
  Resultado<void> leer_celdas(const Hoja& hoja, bool valores, Poner&& poner);
  // A style number past the table, or any style when the workbook has no style part, reads as a
  // plain number instead of failing.
  ClaseFormato clase(uint32_t estilo) const { return estilo < clases_.size() ? clases_[estilo] : ClaseFormato::numero; }

  PaqueteXlsb paquete_;
  // Runs parallel to hojas_: both grow together in leer_libro, so one index serves for the name
  // and the sheet.
  std::vector<std::string> nombres_;
  std::vector<Hoja> hojas_;
  binario::TablaTextos textos_;
  // Indexed by the style number of a cell, which is the position of its format record within the
  // cell format section.
  std::vector<ClaseFormato> clases_;
  bool de_1904_ = false;
};

Resultado<void> LectorXlsb::abrir() {
  // The usual path serves when the package relations name no main document; a relation of that
  // type replaces it, the last one winning if there are several.
  std::string libro = "xl/workbook.bin";
  auto raiz = leer_relaciones(paquete_, "");
  if (!raiz.ok()) return raiz.fallo();
  for (const auto& r : *raiz)
    if (tipo_corto(r) == "officeDocument") libro = r.destino;
  if (!paquete_.existe(libro)) return fallo("The file is not an .xlsb workbook.");
  return leer_libro(libro);
}

Resultado<void> LectorXlsb::leer_libro(const std::string& parte) {
  auto relaciones = leer_relaciones(paquete_, parte);
  if (!relaciones.ok()) return relaciones.fallo();
  // Points into `relaciones`, which therefore has to stay alive until the sheet records have been
  // read.
  std::map<std::string, const Relacion*> por_id;
  std::string estilos, textos;
  for (const auto& r : *relaciones) {
    por_id[r.id] = &r;
    if (tipo_corto(r) == "styles") estilos = r.destino;
    if (tipo_corto(r) == "sharedStrings") textos = r.destino;
  }

  HK_PROBAR(
      por_registros(parte, kTopeParte, [&](uint32_t tipo_registro, const uint8_t* d, size_t tam) -> Resultado<void> {
        if (tipo_registro == kPropiedadesLibro) {
          // Bit 0 selects the 1904 date system. It is stored before any cell is read, because the
          // conversion of numbers depends on it.
          if (tam >= 4) de_1904_ = (le32(d) & 1) != 0;
        } else if (tipo_registro == kHoja) {
          // The two strings start after eight bytes that are not used here. A shorter record needs
          // no test of its own, since texto_ancho refuses a position past the end.
          size_t pos = 8;
          std::string id, nombre;
          if (!texto_ancho(d, tam, pos, &id) || !texto_ancho(d, tam, pos, &nombre))
            return xlsb_danado("a sheet record runs past its end");
          Hoja h;
          auto it = por_id.find(id);
          if (it == por_id.end()) return xlsb_danado("the sheet " + nombre + " has no part");
          const std::string& tipo = it->second->tipo;
          // The sheet stays listed under its name, but with an empty part, so leer_celdas gives no
          // cells for it and its index still matches the workbook's order.
          if (tipo.find("chartsheet") == std::string::npos && tipo.find("dialogsheet") == std::string::npos)
            h.parte = it->second->destino;
          nombres_.push_back(std::move(nombre));
          hojas_.push_back(std::move(h));
        }
        return exito();
      }));
  // Both parts are optional. Without styles every number is read as plain; without shared strings
  // the table is empty, so a cell that refers to one fails.
  if (!estilos.empty() && paquete_.existe(estilos)) HK_PROBAR(leer_estilos(estilos));
  if (!textos.empty() && paquete_.existe(textos)) HK_PROBAR(leer_textos(textos));
  return exito();
}

// Meant for the parts read whole at opening. leer_celdas runs its own loop instead, because it
// must be able to stop early without that counting as a failure, which `cada` cannot express.
template <class Cada>
Resultado<void> LectorXlsb::por_registros(const std::string& parte, uint64_t tope, Cada&& cada) {
  auto p = paquete_.parte(parte, tope);
  if (!p.ok()) return p.fallo();
  LectorRegistros lector(*p);
  while (true) {
    auto r = lector.siguiente();
    if (!r.ok()) return r.fallo();
    if (!*r) return exito();
    HK_PROBAR(cada(lector.tipo(), lector.datos(), lector.tam()));
  }
}

Resultado<void> LectorXlsb::leer_estilos(const std::string& parte) {
  std::map<uint16_t, ClaseFormato> formatos;
  std::vector<uint16_t> formatos_celda;
  // Format records outside the section are ignored: counting them would shift the positions in
  // formatos_celda, and every later style number would pick the wrong format.
  bool en_celdas = false;
  HK_PROBAR(por_registros(parte, kTopeParte, [&](uint32_t tipo, const uint8_t* d, size_t tam) -> Resultado<void> {
    switch (tipo) {
      case kFormato: {
        size_t pos = 2;
        std::string codigo;
        // A damaged format leaves the cells that use it in the general format.
        if (tam < 2) break;
        formatos[le16(d)] = texto_ancho(d, tam, pos, &codigo) ? clasificar_formato(codigo) : ClaseFormato::numero;
        break;
      }
      case kInicioFormatosCelda: en_celdas = true; break;
      case kFinFormatosCelda: en_celdas = false; break;
      case kFormatoCelda:
        if (!en_celdas) break;
        if (tam < 4) return xlsb_danado("a cell format record is too short");
        // The number format id is in bytes 2 and 3. clases_de_formatos joins these ids with the
        // codes gathered in `formatos` once the whole part has been read, so the order of the two
        // kinds of record does not matter.
        formatos_celda.push_back(le16(d + 2));
        break;
      default: break;
    }
    return exito();
  }));
  clases_ = binario::clases_de_formatos(formatos, formatos_celda);
  return exito();
}

Resultado<void> LectorXlsb::leer_textos(const std::string& parte) {
  return por_registros(parte, kTopeTextos, [&](uint32_t tipo, const uint8_t* d, size_t tam) -> Resultado<void> {
    if (tipo != kElementoTextos) return exito();
    // A rich string: an option byte, then the text (runs and phonetic parts follow, unread).
    size_t pos = 1;
    // The text goes straight into the table's buffer, and cerrar() then ends the entry. It has to
    // run once per record, even for an empty text, because cells refer to strings by position.
    if (tam < 1 || !texto_ancho(d, tam, pos, &textos_.datos()))
      return xlsb_danado("a shared string runs past its record");
    textos_.cerrar();
    return exito();
  });
}

template <class Poner>
Resultado<void> LectorXlsb::leer_celdas(const Hoja& hoja, bool valores, Poner&& poner) {
  // Each call starts again from the beginning of the part. Record sizes and string indexes are
  // checked even when `valores` is false, so a damaged cell already fails while the sheet is being
  // measured.
  if (hoja.parte.empty()) return exito();
  auto p = paquete_.parte(hoja.parte, kTopeHoja);
  if (!p.ok()) return p.fallo();
  LectorRegistros lector(*p);
  bool en_datos = false;
  uint32_t fila = 0;
  // Column of the last cell in the current row, or -1 before the first. It is signed so that a
  // short record opening a row lands in column 0.
  int64_t ultima_col = -1;
  auto corto = [] { return xlsb_danado("a cell record is too short"); };
  while (true) {
    auto r = lector.siguiente();
    if (!r.ok()) return r.fallo();
    if (!*r) return exito();
    uint32_t tipo = lector.tipo();
    if (tipo == kInicioDatos) {
      en_datos = true;
      continue;
    }
    // Whatever follows the cell data is left unread.
    if (tipo == kFinDatos) return exito();
    if (!en_datos) continue;
    const uint8_t* d = lector.datos();
    size_t tam = lector.tam();
    if (tipo == kFila) {
      if (tam < 4) return xlsb_danado("a row record is too short");
      fila = le32(d);
      if (fila >= kFilasMaximas) return xlsb_danado("a row lies beyond the last row of a sheet");
      // Without this reset, a short record at the start of the row would continue from the last
      // column of the previous one.
      ultima_col = -1;
      continue;
    }
    if (tipo > kCortoTextoCompartido && tipo != kTextoRico) continue;
    // Cell header: the column (absent in the short records), then the style in 24 bits.
    uint32_t col;
    size_t pos;
    uint32_t base = tipo;
    if (tipo >= kCortoBlanco && tipo <= kCortoTextoCompartido) {
      // Maps a short type to its full counterpart, so that one switch serves both: 13 - (12 - 1) =
      // 2, which is kRk.
      base = tipo - (kCortoBlanco - kBlanco);
      if (tam < 4) return corto();
      // One past the previous cell: after a cell in column 4, a short record is in column 5.
      col = static_cast<uint32_t>(ultima_col + 1);
      pos = 0;
    } else {
      if (tam < 8) return corto();
      col = le32(d);
      pos = 4;
    }
    // The top byte is not part of the style: 0x01000005 gives style 5.
    uint32_t estilo = le32(d + pos) & 0xFFFFFFu;
    pos += 4;
    if (col >= kColumnasMaximas) return xlsb_danado("a cell lies beyond the last column of a sheet");
    // Must come before blanks are dropped, since they too move the column on for the short records
    // after them. It comes after the range check, so the next column cannot overflow.
    ultima_col = col;
    if (base == kBlanco) continue;
    Celda c;
    // Captures `pos` by reference, so `n` counts from the current position, after the cell header.
    auto necesita = [&](size_t n) { return tam >= pos + n; };
    switch (base) {
      case kRk:
        if (!necesita(4)) return corto();
        if (valores) c = binario::celda_de_rk(le32(d + pos), clase(estilo), de_1904_);
        break;
      case kReal:
      case kFormulaNumero:
        if (!necesita(8)) return corto();
        if (valores) c = binario::celda_de_numero(binario::le_double(d + pos), clase(estilo), de_1904_);
        break;
      case kError:
      case kFormulaError:
        if (!necesita(1)) return corto();
        if (valores) c = binario::celda_de_error(d[pos]);
        break;
      case kBooleano:
      case kFormulaBooleano:
        if (!necesita(1)) return corto();
        if (valores) c = binario::celda_de_booleano(d[pos] != 0);
        break;
      case kTexto:
      case kFormulaTexto:
      case kTextoRico: {
        if (base == kTextoRico) {
          if (!necesita(1)) return corto();
          ++pos;  // option byte of the rich string
        }
        c.tipo = Celda::Tipo::texto;
        // While measuring, the text is checked but not decoded, which spares building strings that
        // would be thrown away.
        if (!texto_ancho(d, tam, pos, valores ? &c.texto : nullptr))
          return xlsb_danado("a cell text runs past its record");
        break;
      }
      case kTextoCompartido: {
        if (!necesita(4)) return corto();
        uint32_t i = le32(d + pos);
        if (i >= textos_.size()) return xlsb_danado("a cell refers to a missing shared string");
        c.tipo = Celda::Tipo::texto;
        if (valores) c.texto = textos_[i];
        break;
      }
      default: continue;
    }
    // An answer of false means the receiver wants no more cells; the pass then ends as a success.
    auto seguir = poner(fila, col, std::move(c));
    if (!seguir.ok()) return seguir.fallo();
    if (!*seguir) return exito();
  }
}

Resultado<const ExtensionHoja*> LectorXlsb::limites(size_t hoja) {
  if (hoja >= hojas_.size()) return fallo_sin_hoja(hoja);
  Hoja& h = hojas_[hoja];
  // Several sheet entries may name one part: it is measured once.
  for (const Hoja& otra : hojas_) {
    if (h.medida) break;
    if (otra.medida && otra.parte == h.parte) {
      h.limites = otra.limites;
      h.medida = true;
    }
  }
  if (!h.medida) {
    // Kept local until the pass succeeds, so a failure leaves the sheet unmeasured and the next
    // call tries again.
    ExtensionHoja lim;
    uint32_t ultima = 0;
    HK_PROBAR(leer_celdas(h, false, [&](uint32_t fila, uint32_t col, Celda&&) -> Resultado<bool> {
      // Rows 3, 7, 5 set the flag at 5; repeated rows do not.
      if (fila < ultima) h.desordenada = true;
      ultima = fila;
      // The extent counts from 1 while records count from 0: the cell at row 0, column 0 is noted
      // as 1, 1.
      lim.anotar(uint64_t{fila} + 1, uint64_t{col} + 1);
      return true;
    }));
    h.limites = lim;
    h.medida = true;
  }
  // The pointer stays valid for the life of the reader, because hojas_ does not grow after
  // opening.
  return &h.limites;
}

Resultado<RangoHoja> LectorXlsb::rango(size_t hoja) {
  auto l = limites(hoja);
  if (!l.ok()) return l.fallo();
  return (*l)->rango();
}

Resultado<void> LectorXlsb::recorrer(size_t hoja, const VisitaFila& visita) {
  auto l = limites(hoja);
  if (!l.ok()) return l.fallo();
  return recorrer_celdas(**l, hojas_[hoja].desordenada, visita,
                         [&](auto& poner, auto&) { return leer_celdas(hojas_[hoja], true, poner); });
}

}  // namespace

Resultado<std::unique_ptr<LectorLibro>> abrir_xlsb(const std::string& ruta) {
  auto archivo = ArchivoLectura::abrir(ruta);
  if (!archivo.ok()) return archivo.fallo();
  uint8_t firma[8] = {};
  // A file shorter than the signature skips this test and is left for the zip opening to judge.
  if ((*archivo)->tamano() >= sizeof firma && (*archivo)->leer(0, firma, sizeof firma) &&
      es_firma_cfb(firma, sizeof firma)) {
    // A password-protected workbook is an encrypted package inside a compound file.
    auto cfb = ArchivoCfb::abrir(ruta);
    if (cfb.ok() && ((*cfb)->tiene("EncryptedPackage") || (*cfb)->tiene("EncryptionInfo"))) return fallo(kClaveTexto);
    return fallo("The file is not an .xlsb workbook.");
  }
  auto paquete = PaqueteXlsb::abrir(ruta);
  if (!paquete.ok()) return paquete.fallo();
  auto lector = std::make_unique<LectorXlsb>(std::move(*paquete));
  // Loading can fail, so it is a step apart from the constructor; the reader is handed out only
  // once it has succeeded.
  HK_PROBAR(lector->abrir());
  return std::unique_ptr<LectorLibro>(std::move(lector));
}

}  // namespace hk
