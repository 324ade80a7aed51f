/*
 * Supplies the fixed page shown after the browser sign-in and the complete HTTP response that
 * carries it. Both strings are built once, on first use, and handed out by reference, so callers
 * on several threads share them without copying. The response is derived from the page, so editing
 * the HTML needs no other change.
 */
#include <string>

#include "velnix/oauth_listener.h"

namespace velnix::oauth {

const std::string& callback_page() {
  // The raw string's HTML delimiter lets quotes and parentheses, as in rgba(0,0,0,.15), stand
  // unescaped. The text starts directly after the opening parenthesis so that no blank line
  // precedes the doctype.
  static const std::string page = R"HTML(<!DOCTYPE html>
<html lang="fr">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>velnix</title>
<style>
*{box-sizing:border-box;margin:0;padding:0}
body{min-height:100vh;display:flex;align-items:center;justify-content:center;background:linear-gradient(135deg,#667eea 0%,#764ba2 100%);font-family:-apple-system,BlinkMacSystemFont,"Segoe UI",Roboto,"Helvetica Neue",Arial,sans-serif}
.card{background:#fff;border-radius:16px;box-shadow:0 20px 60px rgba(0,0,0,.15);max-width:420px;width:100%;padding:2.5rem 2rem;text-align:center}
.icon{width:64px;height:64px;color:#22c55e;margin-bottom:1.5rem}
h1{font-size:1.375rem;font-weight:700;color:#1a1a2e;margin-bottom:.75rem}
p{font-size:.9375rem;color:#6b7280;line-height:1.6}
.hint{font-size:.8125rem;color:#9ca3af;margin-top:1rem}
</style>
</head>
<body>
<div class="card">
<svg class="icon" xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 24 24" fill="none" stroke="#22c55e" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><circle cx="12" cy="12" r="10"/><path d="m9 12 2 2 4-4"/></svg>
<h1>Connexion réussie</h1>
<p>Vous êtes connecté. Retournez à l'application velnix.</p>
<p class="hint">Vous pouvez fermer cette fenêtre en toute sécurité.</p>
</div>
</body>
</html>
)HTML";
  return page;
}

const std::string& callback_response() {
  // Content-Length counts bytes, as size() does: an "é" in UTF-8 adds 2. Counting characters would
  // make the browser cut off the end of the page.
  static const std::string response = "HTTP/1.1 200 OK\r\n"
                                      "Content-Type: text/html; charset=utf-8\r\n"
                                      "Content-Length: " +
                                      std::to_string(callback_page().size()) +
                                      "\r\n"
                                      "Connection: close\r\n"
                                      "\r\n" +
                                      callback_page();
  return response;
}

}  // namespace velnix::oauth
