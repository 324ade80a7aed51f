/*
 * Turns a Content-Type header and a body held in memory into a list of form parts. A caller gets
 * the boundary from multipart_boundary and passes it with the body to parse_multipart, which moves
 * forward from delimiter to delimiter and gives each header block to read_headers. The same
 * parameter parser serves the request's Content-Type and a part's Content-Disposition. Malformed
 * input ends in a MultipartError, so no partial list comes back. Part data stay views into the
 * body, which must outlive the returned parts.
 */
#include "http/multipart.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "core/text.h"

namespace velnix::dev::http {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool is_tchar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A space is accepted here because it may stand inside a boundary; multipart_boundary itself
// rejects one at the end.
bool is_bchar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("'()+_,-./:=? ").find(c) != std::string_view::npos;
}

/// "value; a=1; b=\"x y\"" into the value (lower case) and its parameters (names lower case).
std::pair<std::string, std::map<std::string, std::string>> parse_header_value(std::string_view text) {
  std::map<std::string, std::string> params;
  std::size_t semi = text.find(';');
  // Without a semicolon semi is npos, so substr takes the whole text as the value and the loop
  // below does not run.
  std::string value = lower(trim(text.substr(0, semi)));
  std::size_t pos = semi == std::string_view::npos ? text.size() : semi + 1;
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    // A trailing semicolon, as in "form-data; ", ends here instead of counting as a parameter
    // without '='.
    if (pos == text.size()) break;
    std::size_t eq = text.find('=', pos);
    if (eq == std::string_view::npos) throw MultipartError("malformed header parameter");
    std::string name = lower(trim(text.substr(pos, eq - pos)));
    // The search for '=' can run past a semicolon: in "form-data; x; name=y" the name comes out as
    // "x; name", and its ';' and space make it fail here.
    if (name.empty() || !std::all_of(name.begin(), name.end(), is_tchar))
      throw MultipartError("malformed header parameter name");
    pos = eq + 1;
    std::string v;
    if (pos < text.size() && text[pos] == '"') {
      ++pos;
      bool closed = false;
      while (pos < text.size()) {
        char c = text[pos++];
        // A backslash takes the next character literally, so \" does not close the string. A
        // backslash at the very end is kept as it is and then fails as unterminated.
        if (c == '\\' && pos < text.size()) {
          v.push_back(text[pos++]);
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          v.push_back(c);
        }
      }
      if (!closed) throw MultipartError("unterminated quoted header parameter");
      while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
      if (pos < text.size() && text[pos] != ';') throw MultipartError("text after a quoted header parameter");
    } else {
      std::size_t end = text.find(';', pos);
      v = std::string(trim(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos)));
      if (v.empty()) throw MultipartError("empty header parameter " + name);
      pos = end == std::string_view::npos ? text.size() : end;
    }
    if (pos < text.size() && text[pos] == ';') ++pos;
    // emplace does not overwrite, so a second use of a name is detected here. Names are already
    // lower case, which makes "Name" and "name" a repetition.
    if (!params.emplace(name, std::move(v)).second) throw MultipartError("repeated header parameter " + name);
  }
  return {value, params};
}

/// An RFC 5987 value ("UTF-8''caf%C3%A9"); nothing when it is not UTF-8 or malformed.
std::optional<std::string> decode_ext_value(const std::string& v) {
  // The text between the two quotes, a language tag, is skipped. In "UTF-8''caf%C3%A9" the quotes
  // are at 5 and 6, so the charset is the first five characters and decoding starts at 7.
  auto quote = v.find('\'');
  if (quote == std::string::npos) return std::nullopt;
  auto second = v.find('\'', quote + 1);
  if (second == std::string::npos || lower(v.substr(0, quote)) != "utf-8") return std::nullopt;
  auto decoded = percent_decode(v.substr(second + 1), false);
  if (!decoded || !is_utf8(*decoded)) return std::nullopt;
  return decoded;
}

// Fills the part from its header block, which comes without the blank line that ends it; the last
// line therefore has no CRLF and runs to the end of the block. Headers other than the two handled
// here are checked for form and then ignored.
void read_headers(std::string_view block, FormPart& part) {
  bool has_disposition = false, has_type = false;
  std::size_t pos = 0;
  while (pos < block.size()) {
    std::size_t eol = block.find("\r\n", pos);
    std::string_view line = block.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    pos = eol == std::string_view::npos ? block.size() : eol + 2;
    if (line.empty()) throw MultipartError("empty header line");
    if (line.front() == ' ' || line.front() == '\t') throw MultipartError("folded header lines are not accepted");
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) throw MultipartError("malformed part header");
    std::string name = lower(line.substr(0, colon));
    if (!std::all_of(name.begin(), name.end(), is_tchar)) throw MultipartError("malformed part header name");
    std::string_view value = trim(line.substr(colon + 1));
    // Lines are split at CRLF only, so a lone CR or LF inside a value is still present here and is
    // refused.
    for (char c : value)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
        throw MultipartError("control character in a part header");
    if (name == "content-disposition") {
      if (has_disposition) throw MultipartError("repeated Content-Disposition");
      has_disposition = true;
      auto [kind, params] = parse_header_value(value);
      if (kind != "form-data") throw MultipartError("a part must be form-data");
      auto n = params.find("name");
      if (n == params.end() || n->second.empty()) throw MultipartError("a part has no name");
      part.name = n->second;
      // The extended form wins when both are sent. If it cannot be decoded the part is refused,
      // with no fall back to the plain filename.
      if (auto ext = params.find("filename*"); ext != params.end()) {
        part.filename = decode_ext_value(ext->second);
        if (!part.filename) throw MultipartError("malformed filename*");
      } else if (auto f = params.find("filename"); f != params.end()) {
        part.filename = f->second;
      }
    } else if (name == "content-type") {
      if (has_type) throw MultipartError("repeated Content-Type");
      has_type = true;
      part.content_type = std::string(value);
    }
  }
  if (!has_disposition) throw MultipartError("a part has no Content-Disposition");
}

}  // namespace

std::string multipart_boundary(std::string_view content_type) {
  if (content_type.empty()) throw MultipartError("Content-Type multipart/form-data is required");
  auto [type, params] = parse_header_value(content_type);
  if (type != "multipart/form-data") throw MultipartError("Content-Type must be multipart/form-data");
  auto it = params.find("boundary");
  if (it == params.end()) throw MultipartError("the Content-Type has no boundary");
  const std::string& b = it->second;
  // A quoted empty value (boundary="") gets through the parameter parser, so emptiness has to be
  // tested here as well.
  if (b.empty() || b.size() > 70 || b.back() == ' ' || !std::all_of(b.begin(), b.end(), is_bchar))
    throw MultipartError("malformed boundary");
  return b;
}

std::vector<FormPart> parse_multipart(std::string_view body, std::string_view boundary, const MultipartLimits& limits) {
  if (boundary.empty()) throw MultipartError("empty boundary");
  const std::string delimiter = "--" + std::string(boundary);
  // The CRLF before a delimiter belongs to the delimiter, not to the data. With boundary X,
  // "hi\r\n--X" yields the two bytes "hi"; a file's own final newline comes before that CRLF and
  // is kept.
  const std::string separator = "\r\n" + delimiter;
  if (body.substr(0, delimiter.size()) != delimiter) throw MultipartError("the body does not start with the boundary");
  std::vector<FormPart> parts;
  std::size_t pos = delimiter.size();
  while (true) {
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;  // transport padding
    // pos is at most body.size() at this point, because it only moves past text that was found, so
    // substr cannot throw and gives a short or empty view at the end.
    if (body.substr(pos, 2) == "--") return parts;  // the closing delimiter; the epilogue is ignored
    if (body.substr(pos, 2) != "\r\n") throw MultipartError("malformed boundary line");
    pos += 2;
    // Tested only once another part begins: with a limit of 16, a closing delimiter after the 16th
    // part is accepted and a 17th part fails.
    if (parts.size() == limits.max_parts) throw MultipartError("too many parts");
    FormPart part;
    std::size_t data_start;
    if (body.substr(pos, 2) == "\r\n") {
      data_start = pos + 2;  // no headers at all
    } else {
      std::size_t end = body.find("\r\n\r\n", pos);
      // With no end of headers in sight, the bytes left decide the message: if they fit the limit
      // the body was cut off, otherwise the headers are too long.
      if (end == std::string_view::npos && body.size() - pos <= limits.max_header_bytes)
        throw MultipartError("unterminated part headers");
      if (end == std::string_view::npos || end - pos > limits.max_header_bytes)
        throw MultipartError("part headers are too long");
      read_headers(body.substr(pos, end - pos), part);
      data_start = end + 4;
    }
    // Catches the part without headers, which skipped read_headers and its own check.
    if (part.name.empty()) throw MultipartError("a part has no Content-Disposition");
    // The first match ends the part, even if more text follows it: with boundary X, a data line
    // starting "--Xyz" is taken as a delimiter and then fails as a malformed boundary line.
    std::size_t data_end = body.find(separator, data_start);
    if (data_end == std::string_view::npos) throw MultipartError("unterminated part");
    part.data = body.substr(data_start, data_end - data_start);
    parts.push_back(std::move(part));
    pos = data_end + separator.size();
  }
}

}  // namespace velnix::dev::http
