/* A minimal host in C: builds the default platform, loads the installed
 * plug-in, raises its four events as the ERP does, and has it print the label
 * of one customer of the demo company. Usage: label_host [CUSTOMER [COMPANY]]
 *
 * Build against an installed Tarvonel:
 *   cc label_host.c $(pkg-config --cflags --libs tarvonel) -o label_host
 * or with CMake: find_package(Tarvonel) and link Tarvonel::Tarvonel. */
#include <dlfcn.h>
#include <stdio.h>

#include <tarvonel/host.h>

/* The plug-in's entry points, found with dlsym as any host finds them. */
struct plugin {
  void* handle;
  tarvonel_solucao* (*create)(const tarvonel_platform*);
  void (*destroy)(tarvonel_solucao*);
  int16_t (*on_app_entrar)(tarvonel_solucao*, tarvonel_variant*, const char*, const char*);
  int16_t (*connection_validate)(tarvonel_solucao*, const char*, const char*);
  void (*on_vista_vendas_operacao)(tarvonel_solucao*, tarvonel_variant*, tarvonel_variant*,
                                   tarvonel_variant*, tarvonel_variant*);
  void (*on_app_sair)(tarvonel_solucao*);
};

static int load_plugin(struct plugin* p, const char* path) {
  p->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!p->handle) {
    fprintf(stderr, "label_host: %s\n", dlerror());
    return 0;
  }
  *(void**)&p->create = dlsym(p->handle, "tarvonel_solucao_create");
  *(void**)&p->destroy = dlsym(p->handle, "tarvonel_solucao_destroy");
  *(void**)&p->on_app_entrar = dlsym(p->handle, "tarvonel_on_app_entrar");
  *(void**)&p->connection_validate = dlsym(p->handle, "tarvonel_connection_validate");
  *(void**)&p->on_vista_vendas_operacao = dlsym(p->handle, "tarvonel_on_vista_vendas_operacao");
  *(void**)&p->on_app_sair = dlsym(p->handle, "tarvonel_on_app_sair");
  if (!p->create || !p->destroy || !p->on_app_entrar || !p->connection_validate ||
      !p->on_vista_vendas_operacao || !p->on_app_sair) {
    fprintf(stderr, "label_host: %s is not the Tarvonel plug-in\n", path);
    return 0;
  }
  return 1;
}

/* The sales-document view's operation 2001 for one customer: the API object
 * carries the document header "Cab" with the customer code "Terceiro". */
static void print_label(struct plugin* p, tarvonel_solucao* solucao, const char* company,
                        const char* user, const char* customer) {
  tarvonel_variant* cab = tarvonel_variant_create_object();
  tarvonel_variant* terceiro = tarvonel_variant_create_string(customer);
  tarvonel_variant* api = tarvonel_variant_create_object();
  tarvonel_variant* empresa = tarvonel_variant_create_string(company);
  tarvonel_variant* utilizador = tarvonel_variant_create_string(user);
  tarvonel_variant* operacao = tarvonel_variant_create_int32(2001);
  if (tarvonel_variant_set_member(cab, "Terceiro", terceiro) &&
      tarvonel_variant_set_member(api, "Cab", cab)) {
    printf("OnVistaVendasOperacao 2001 %s\n", customer);
    p->on_vista_vendas_operacao(solucao, api, empresa, utilizador, operacao);
  } else {
    fprintf(stderr, "label_host: %s\n", tarvonel_last_error());
  }
  tarvonel_variant_destroy(operacao);
  tarvonel_variant_destroy(utilizador);
  tarvonel_variant_destroy(empresa);
  tarvonel_variant_destroy(api);
  tarvonel_variant_destroy(terceiro);
  tarvonel_variant_destroy(cab);
}

int main(int argc, char** argv) {
  const char* customer = argc > 1 ? argv[1] : "C0042";
  const char* company = argc > 2 ? argv[2] : "01";
  const char* user = "";
  int status = 1;

  tarvonel_default_platform* platform = tarvonel_default_platform_create(NULL);
  if (!platform) {
    fprintf(stderr, "label_host: %s\n", tarvonel_last_error());
    return 1;
  }
  struct plugin p = {0};
  if (load_plugin(&p, tarvonel_default_platform_plugin_path(platform))) {
    tarvonel_solucao* solucao = p.create(tarvonel_default_platform_get(platform));
    if (solucao) {
      tarvonel_variant* pai = tarvonel_variant_create_int32(0); /* no main window */
      printf("OnAppEntrar %s\n", company);
      int connected = p.on_app_entrar(solucao, pai, company, user) != 0;
      if (connected) {
        printf("ConnectionValidate %s\n", company);
        connected = p.connection_validate(solucao, company, user) != 0;
      }
      if (connected) print_label(&p, solucao, company, user, customer);
      printf("OnAppSair\n");
      p.on_app_sair(solucao);
      p.destroy(solucao);
      tarvonel_variant_destroy(pai);
      if (!connected)
        fprintf(stderr, "label_host: the plug-in could not connect to company %s\n", company);
      else if (tarvonel_default_platform_shown_problem(platform))
        fprintf(stderr, "label_host: the plug-in reported a problem\n");
      else
        status = 0;
    } else {
      fprintf(stderr, "label_host: the plug-in could not be created\n");
    }
  }
  /* The plug-in stays loaded: the connection it published on this thread is
   * released when the thread ends. */
  tarvonel_default_platform_destroy(platform);
  return status;
}
