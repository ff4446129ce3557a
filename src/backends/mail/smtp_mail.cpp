#include <curl/curl.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "backends/mail/mime.h"
#include "backends/mail/senders.h"
#include "core/error.h"

namespace tarvonel::mail {
namespace {

struct Upload {
  const std::string* data;
  size_t pos = 0;
};

size_t ReadChunk(char* buffer, size_t size, size_t count, void* user) {
  auto* up = static_cast<Upload*>(user);
  const size_t n = std::min(size * count, up->data->size() - up->pos);
  std::memcpy(buffer, up->data->data() + up->pos, n);
  up->pos += n;
  return n;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A server's reply or curl's text could in principle echo what was sent.
std::string WithoutSecret(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  for (size_t at; (at = text.find(secret)) != std::string::npos;) text.replace(at, secret.size(), "***");
  return text;
}

// What went wrong in the user's words; curl's own text follows in brackets.
std::string Reason(CURLcode rc, const std::string& detail) {
  if (detail.rfind("RCPT failed", 0) == 0) return "o servidor recusou um destinatário";
  if (detail.rfind("MAIL failed", 0) == 0) return "o servidor recusou o remetente";
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST: return "o servidor não foi encontrado";
    case CURLE_COULDNT_CONNECT: return "não foi possível ligar ao servidor";
    case CURLE_OPERATION_TIMEDOUT: return "o servidor não respondeu a tempo";
    case CURLE_USE_SSL_FAILED:
      return "o servidor não oferece ligação segura (STARTTLS), que [SMTP] ExigirTLS exige";
    case CURLE_LOGIN_DENIED: return "o servidor recusou o utilizador ou a palavra-passe";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return "não foi possível estabelecer uma ligação segura com o servidor";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING: return "a ligação ao servidor foi interrompida";
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return "o endereço do servidor não é válido";
    default: return "o servidor não aceitou a mensagem";
  }
}

}  // namespace

void SmtpMail::Send(const MailMessage& message) {
  outboxFile_.clear();
  const SmtpSettings& smtp = settings_.smtp;
  if (!settings_.problem.empty()) RaiseConfiguration(settings_.problem);
  // Everything is checked before the server is contacted.
  const Recipients recipients = ParseRecipients(message);
  if (recipients.to.empty() && recipients.cc.empty())
    Raise(kSendFailed, "A mensagem não tem destinatários", "Correio");
  std::string sender = smtp.from;
  if (sender.empty() && smtp.user.find('@') != std::string::npos) sender = smtp.user;
  if (sender.empty())
    RaiseConfiguration("falta o endereço do remetente ([SMTP] Remetente)");
  const Address from = ParseAddress(sender);
  const std::string data = ComposeMessage(message, {sender, 0});

  GlobalInit();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) Raise(err::kOutOfMemory, "Correio");
  std::unique_ptr<curl_slist, ListDeleter> rcpt;
  for (const auto* list : {&recipients.to, &recipients.cc})
    for (const Address& a : *list) {
      curl_slist* next = curl_slist_append(rcpt.get(), ("<" + a.addr + ">").c_str());
      if (!next) Raise(err::kOutOfMemory, "Correio");
      rcpt.release();
      rcpt.reset(next);
    }

  Upload upload{&data};
  char errors[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, smtp.server.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  if (smtp.port) curl_easy_setopt(c, CURLOPT_PORT, smtp.port);
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, ("<" + from.addr + ">").c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
  if (!smtp.user.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, smtp.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, smtp.password.c_str());
  }
  // Without TLS a password would cross the network in clear; the server
  // must offer STARTTLS unless the configuration says otherwise.
  curl_easy_setopt(c, CURLOPT_USE_SSL, smtp.requireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY);
  // The whole send, the connection, and each reply of the server: without
  // the last, the wait for the server's goodbye is libcurl's own two minutes.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, smtp.timeoutSeconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, smtp.timeoutSeconds);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, smtp.timeoutSeconds);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadChunk);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(data.size()));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);

  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    if (rc == CURLE_OPERATION_TIMEDOUT) {
      // A server that has not answered in time is not waited for again to
      // take its QUIT when the handle is cleaned up.
      curl_socket_t socket = CURL_SOCKET_BAD;
      if (curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD)
        ::shutdown(socket, SHUT_RDWR);
    }
    const std::string detail = *errors ? errors : curl_easy_strerror(rc);
    std::string text = "Não foi possível enviar a mensagem pelo servidor " + smtp.server + ": " + Reason(rc, detail) +
                       " (" + detail + ")";
    // What the user meant to send is not lost: the same message waits in
    // the outbox.
    try {
      outboxFile_ = KeepInOutbox(settings_.outbox, data);
      text += ". A mensagem ficou na caixa de saída, por enviar: " + outboxFile_;
    } catch (const Error& e) {
      text += ". Também não foi possível guardá-la na caixa de saída: " + e.Description();
    }
    Raise(kSendFailed, WithoutSecret(text, smtp.password), "Correio");
  }
}

}  // namespace tarvonel::mail
