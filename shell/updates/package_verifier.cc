/*
 * Decides whether a package file is acceptable, stopping at the first check that fails. verify
 * tests the detached signature against the pinned root, then the certificates that made it, and
 * only then lets declaredPackage open the archive, so under verify the parsers are reached only
 * once the signature has held. declaredPackage passes the file through arMember, gunzip,
 * tarControl and declaredPackageInControl; a failure in one of them travels up as an empty
 * optional, which verify reports as unreadable. No state is kept between calls, and OpenSSL
 * objects sit in owning pointers, so early returns free them.
 */
#include "shell/updates/package_verifier.h"

#include <openssl/bio.h>
#include <openssl/pem.h>  // before cms.h, which declares its PEM readers only after it
#include <openssl/cms.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <zlib.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "build_settings.h"

namespace palvo::shell::updates {
namespace {

// The free function is a template argument, so the deleter holds no state and a smart pointer
// using it needs no function pointer at construction.
template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo_free>>;
// Drops one reference per certificate as well as the stack itself, so the stack must own a
// reference to each certificate it holds.
void freeCertStack(STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); }
using CertStackPtr = std::unique_ptr<STACK_OF(X509), Deleter<freeCertStack>>;

// For the kinds that carry no details; wrongSigner and wrongPackage fill in their fields where
// they arise.
Rejection reject(Rejection::Kind kind) { return Rejection{kind, std::nullopt, std::nullopt, std::nullopt}; }

// A missing file, one larger than the cap and one that cannot be read in full give the same empty
// result. The size is tested before the buffer is allocated.
std::optional<std::string> readCapped(const std::filesystem::path& path, std::uintmax_t cap) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error || size > cap) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string bytes(size, '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
  return bytes;
}

std::optional<std::string> subjectField(X509* certificate, int nid) {
  X509_NAME* name = X509_get_subject_name(certificate);
  if (!name) return std::nullopt;
  // Starting from -1 finds the first entry of this kind; a subject with several organisational
  // units is judged by the first alone.
  const int index = X509_NAME_get_index_by_NID(name, nid, -1);
  if (index < 0) return std::nullopt;
  ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, data);
  if (length < 0) return std::nullopt;
  std::string text(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
  // ASN1_STRING_to_UTF8 allocated this buffer, and the string above has already copied it.
  OPENSSL_free(utf8);
  return text;
}

// Accepts DER or PEM. The PEM attempt gets a fresh BIO because the DER attempt may have consumed
// part of the first one. The int casts hold because the caller caps the signature at 1 MiB.
CmsPtr parseSignature(const std::string& bytes) {
  BioPtr der(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  if (CmsPtr cms{d2i_CMS_bio(der.get(), nullptr)}) return cms;
  BioPtr pem(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  return CmsPtr{PEM_read_bio_CMS(pem.get(), nullptr, nullptr, nullptr)};
}

// The member of an ar archive named `wanted` (with or without the trailing "/"), read whole within `cap`.
std::optional<std::string> arMember(const std::filesystem::path& archive, std::string_view wanted, std::uintmax_t cap) {
  std::ifstream in(archive, std::ios::binary);
  char magic[8];
  if (!in.read(magic, 8) || std::memcmp(magic, "!<arch>\n", 8) != 0) return std::nullopt;
  char header[60];
  while (in.read(header, 60)) {
    // These two bytes close each ar header. A mismatch means the position is no longer on a
    // header, so the sizes that follow would be meaningless.
    if (header[58] != '`' || header[59] != '\n') return std::nullopt;
    std::string_view name(header, 16);
    // Names are padded with spaces to 16 characters. If the field is all spaces, npos + 1 wraps to
    // 0 and the name becomes empty.
    name = name.substr(0, name.find_last_not_of(' ') + 1);
    if (name.ends_with('/')) name.remove_suffix(1);
    std::string_view sizeField(header + 48, 10);
    sizeField = sizeField.substr(0, sizeField.find_last_not_of(' ') + 1);
    std::uint64_t size = 0;
    const auto [end, error] = std::from_chars(sizeField.data(), sizeField.data() + sizeField.size(), size);
    // The whole trimmed field must be decimal digits; an empty field or trailing characters reject
    // the archive.
    if (error != std::errc{} || end != sizeField.data() + sizeField.size()) return std::nullopt;
    if (name == wanted) {
      // Only the wanted member is held to the cap, since the others are skipped without being read
      // into memory.
      if (size > cap) return std::nullopt;
      std::string bytes(size, '\0');
      if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
      return bytes;
    }
    // Members are padded to an even offset.
    in.seekg(static_cast<std::streamoff>(size + (size & 1)), std::ios::cur);
  }
  return std::nullopt;
}

// The cap applies to the unpacked size, so a small input cannot grow without limit. It is tested
// after each block, so the buffer can pass it by at most one 16384-byte block before the result is
// discarded.
std::optional<std::string> gunzip(const std::string& compressed, std::uintmax_t cap) {
  z_stream stream{};
  // Adding 16 makes zlib accept a gzip wrapper only, not a raw or zlib stream.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  std::string out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  char buffer[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(buffer, sizeof buffer - stream.avail_out);
    // Setting an error status here also overrides Z_STREAM_END, so a stream that ends just as it
    // passes the cap is still refused. In the next branch, a full output buffer does not count as
    // truncation, because zlib may still hold output that needs another pass.
    if (out.size() > cap)
      status = Z_MEM_ERROR;
    else if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
      status = Z_DATA_ERROR;  // truncated
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

// The file "control" of a ustar archive.
std::optional<std::string> tarControl(const std::string& tar) {
  std::size_t offset = 0;
  while (offset + 512 <= tar.size()) {
    const char* header = tar.data() + offset;
    if (header[0] == '\0') return std::nullopt;  // end of archive
    // A name of exactly 100 characters has no terminating zero, hence the bounded length.
    std::string_view name(header, strnlen(header, 100));
    std::string_view sizeField(header + 124, strnlen(header + 124, 12));
    while (!sizeField.empty() && (sizeField.front() == ' ')) sizeField.remove_prefix(1);
    while (!sizeField.empty() && (sizeField.back() == ' ')) sizeField.remove_suffix(1);
    std::uint64_t size = 0;
    // tar writes sizes in octal: "144" is 100 bytes.
    const auto [end, error] = std::from_chars(sizeField.data(), sizeField.data() + sizeField.size(), size, 8);
    if (error != std::errc{} || end != sizeField.data() + sizeField.size()) return std::nullopt;
    const char type = header[156];
    offset += 512;
    // The loop condition guarantees that offset is at most tar.size() here, so the subtraction
    // cannot wrap. Comparing this way also avoids adding an untrusted size to offset.
    if (size > tar.size() - offset) return std::nullopt;
    // Type '0' and the older '\0' both mark a regular file, so a directory or link named control
    // is passed over.
    if ((name == "control" || name == "./control") && (type == '0' || type == '\0')) return tar.substr(offset, size);
    // Contents fill whole 512-byte blocks: 700 bytes advance the offset by 1024, and 0 bytes by 0.
    offset += (size + 511) / 512 * 512;
  }
  return std::nullopt;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter because tolower is undefined for negative char values other than
           // EOF.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Counts both fields instead of stopping at the first match, so a control text naming two versions
// is refused and no choice between them is made. Field names ignore case, and values lose
// surrounding blanks and a final carriage return.
std::optional<DeclaredPackage> UpdatePackageVerifier::declaredPackageInControl(std::string_view control) {
  std::optional<std::string> name, version;
  int names = 0, versions = 0;
  std::size_t start = 0;
  while (start < control.size()) {
    std::size_t end = control.find('\n', start);
    if (end == std::string_view::npos) end = control.size();
    const std::string_view line = control.substr(start, end - start);
    // When the last line has no newline, start becomes one past the size and the loop ends.
    start = end + 1;
    if (line.empty()) break;                                    // one paragraph only
    if (line.front() == ' ' || line.front() == '\t') continue;  // continuation of a field
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view field = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.remove_suffix(1);
    if (equalsIgnoringCase(field, "Package")) {
      ++names;
      name = std::string(value);
    } else if (equalsIgnoringCase(field, "Version")) {
      ++versions;
      version = std::string(value);
    }
  }
  // The counts are tested first, so both optionals hold a value when they are dereferenced.
  if (names != 1 || versions != 1 || name->empty() || version->empty()) return std::nullopt;
  return DeclaredPackage{*name, *version};
}

std::optional<DeclaredPackage> UpdatePackageVerifier::declaredPackage(const std::filesystem::path& package) {
  // Only a gzip-compressed control member is looked for; a package that has control.tar.xz instead
  // yields none.
  const auto archive = arMember(package, "control.tar.gz", kMaxControlArchiveBytes);
  if (!archive) return std::nullopt;
  const auto tar = gunzip(*archive, kMaxControlBytes);
  if (!tar) return std::nullopt;
  const auto control = tarControl(*tar);
  if (!control) return std::nullopt;
  return declaredPackageInControl(*control);
}

std::expected<void, Rejection> UpdatePackageVerifier::verify(const std::filesystem::path& package,
                                                             const std::filesystem::path& signature,
                                                             const UpdatePackageIdentity& expected,
                                                             std::string_view pinnedRootPem) {
  // 1. The signature must verify over the package's bytes and chain to the pinned root.
  if (pinnedRootPem.empty()) return std::unexpected(reject(Rejection::Kind::untrusted));
  BioPtr rootBio(BIO_new_mem_buf(pinnedRootPem.data(), static_cast<int>(pinnedRootPem.size())));
  X509Ptr root(PEM_read_bio_X509(rootBio.get(), nullptr, nullptr, nullptr));
  if (!root) return std::unexpected(reject(Rejection::Kind::untrusted));
  // A signature that is missing or too large is untrusted, not unreadable; unreadable is kept for
  // trouble with the package side.
  const auto signatureBytes = readCapped(signature, kMaxSignatureBytes);
  if (!signatureBytes) return std::unexpected(reject(Rejection::Kind::untrusted));
  CmsPtr cms = parseSignature(*signatureBytes);
  if (!cms) return std::unexpected(reject(Rejection::Kind::untrusted));
  StorePtr store(X509_STORE_new());
  // The store takes its own reference, so root still frees its own.
  if (!store || X509_STORE_add_cert(store.get(), root.get()) != 1)
    return std::unexpected(reject(Rejection::Kind::untrusted));
  // Signing certificates need not be e-mail certificates; the chain and signer names decide.
  X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
  BioPtr content(BIO_new_file(package.c_str(), "rb"));
  if (!content) return std::unexpected(reject(Rejection::Kind::unreadable));
  // No extra certificates are passed, so the signature file itself must carry the signer's
  // certificate. CMS_BINARY has the package taken as raw bytes instead of text lines.
  if (CMS_verify(cms.get(), nullptr, store.get(), content.get(), nullptr, CMS_BINARY | CMS_DETACHED) != 1)
    return std::unexpected(reject(Rejection::Kind::untrusted));

  // 2. Every signer must be ours.
  CertStackPtr signers(CMS_get0_signers(cms.get()));
  // The signers are known only after CMS_verify has succeeded, so this step cannot move above it.
  if (!signers || sk_X509_num(signers.get()) == 0) return std::unexpected(reject(Rejection::Kind::unreadable));
  // CMS_get0_signers does not take references; take them so the stack may free its own.
  for (int i = 0; i < sk_X509_num(signers.get()); ++i) X509_up_ref(sk_X509_value(signers.get(), i));
  for (int i = 0; i < sk_X509_num(signers.get()); ++i) {
    X509* signer = sk_X509_value(signers.get(), i);
    const auto unit = subjectField(signer, NID_organizationalUnitName);
    const auto commonName = subjectField(signer, NID_commonName);
    // One unsuitable signer is enough to refuse the package, even beside a good one. The unit is
    // reported even when the common name was at fault, so a rejection may name the expected unit.
    if (!commonName || !commonName->starts_with(kSignerPrefix) || !unit || *unit != expected.teamIdentifier)
      return std::unexpected(Rejection{Rejection::Kind::wrongSigner, unit, std::nullopt, std::nullopt});
  }

  // 3. The package must be the one announced.
  const auto declared = declaredPackage(package);
  if (!declared) return std::unexpected(reject(Rejection::Kind::unreadable));
  // Versions are compared as text: "2.0.0" is not "2.0".
  if (declared->packageName != expected.packageName || declared->shortVersion != expected.shortVersion)
    return std::unexpected(
        Rejection{Rejection::Kind::wrongPackage, std::nullopt, declared->packageName, declared->shortVersion});
  return {};
}

std::expected<void, Rejection> UpdatePackageVerifier::verify(const std::filesystem::path& package,
                                                             const std::filesystem::path& signature,
                                                             const UpdatePackageIdentity& expected) {
  // If the build has an empty root, the call ends as untrusted.
  return verify(package, signature, expected, build::kPinnedRootPem);
}

// The version is used as given, and must match the package's Version field character for
// character.
std::optional<UpdatePackageIdentity> expectedIdentity(std::string_view version) {
  if (std::string_view(build::kTeamIdentifier).empty()) return std::nullopt;
  return UpdatePackageIdentity{build::kTeamIdentifier, "palvo", std::string(version)};
}

}  // namespace palvo::shell::updates
