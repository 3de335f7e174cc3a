// Build tool: compresses the page's files with Brotli and writes a C++ source file holding
// the asset table (path and compressed bytes of each file) and the SHA-256 hash of the page's
// script for the content security policy.
//
//   empaquetar_ui OUT.cpp FOLDER NAME...
//
// Each NAME is a file of FOLDER; its path in the table is "/" followed by NAME.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool leer(const std::string& ruta, std::string& bytes) {
  std::ifstream f(ruta, std::ios::binary);
  if (!f) return false;
  std::ostringstream os;
  os << f.rdbuf();
  bytes = os.str();
  return !f.bad();
}

bool comprimir(const std::string& plano, std::string& salida) {
  size_t capacidad = BrotliEncoderMaxCompressedSize(plano.size());
  if (capacidad == 0) capacidad = plano.size() + 1024;
  salida.resize(capacidad);
  size_t tam = capacidad;
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plano.size(),
                             reinterpret_cast<const uint8_t*>(plano.data()), &tam,
                             reinterpret_cast<uint8_t*>(salida.data())))
    return false;
  salida.resize(tam);
  return true;
}

// "'sha256-" + base64(SHA-256(bytes)) + "'".
std::string hash_csp(const std::string& bytes) {
  unsigned char dig[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), dig, &n, EVP_sha256(), nullptr);
  unsigned char b64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  int m = EVP_EncodeBlock(b64, dig, static_cast<int>(n));
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(m)) + "'";
}

std::string literal_cpp(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') r += '\\';
    r += c;
  }
  return r + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: empaquetar_ui OUT.cpp FOLDER NAME...\n";
    return 2;
  }
  std::string salida = argv[1], carpeta = argv[2];
  std::ostringstream cpp;
  cpp << "// Generated at build time from the page's files. Do not edit.\n"
         "#include \"recursos_ui.h\"\n\nnamespace hk {\n\nnamespace {\n\n";
  std::vector<std::string> rutas;
  std::vector<size_t> tam_plano;
  std::vector<std::string> hashes_script;
  for (int i = 3; i < argc; ++i) {
    std::string nombre = argv[i], plano, comprimido;
    if (!leer(carpeta + "/" + nombre, plano)) {
      std::cerr << "empaquetar_ui: cannot read " << carpeta << "/" << nombre << "\n";
      return 1;
    }
    if (!comprimir(plano, comprimido)) {
      std::cerr << "empaquetar_ui: cannot compress " << nombre << "\n";
      return 1;
    }
    if (nombre == "app.js") hashes_script.push_back(hash_csp(plano));
    cpp << "const unsigned char datos_" << rutas.size() << "[] = {";
    for (size_t j = 0; j < comprimido.size(); ++j) {
      if (j % 24 == 0) cpp << "\n ";
      cpp << ' ' << static_cast<unsigned>(static_cast<unsigned char>(comprimido[j])) << ',';
    }
    if (comprimido.empty()) cpp << "0";
    cpp << "\n};\n\n";
    rutas.push_back("/" + nombre);
    tam_plano.push_back(plano.size());
  }
  cpp << "const RecursoEmbebido tabla[] = {\n";
  for (size_t i = 0; i < rutas.size(); ++i)
    cpp << "    {" << literal_cpp(rutas[i]) << ", {datos_" << i << ", sizeof datos_" << i << "}, " << tam_plano[i]
        << "},\n";
  if (rutas.empty()) cpp << "    {\"\", {}, 0},\n";
  cpp << "};\n\n}  // namespace\n\n";
  cpp << "std::span<const RecursoEmbebido> recursos_embebidos() { return {tabla, " << rutas.size() << "}; }\n\n";
  cpp << "std::vector<std::string> hashes_script_ui() { return {";
  for (auto& h : hashes_script) cpp << literal_cpp(h) << ", ";
  cpp << "}; }\n\n}  // namespace hk\n";

  std::string tmp = salida + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << cpp.str();
    if (!f.flush()) {
      std::cerr << "empaquetar_ui: cannot write " << tmp << "\n";
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), salida.c_str()) != 0) {
    std::cerr << "empaquetar_ui: cannot write " << salida << "\n";
    return 1;
  }
  return 0;
}
