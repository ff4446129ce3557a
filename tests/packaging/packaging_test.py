#!/usr/bin/env python3
"""Tests of Tarvonel as it is installed: into a temporary prefix, and as a
Debian package. The installed programs run as a user would (an unprivileged
user when the tests run as root), from another folder, with a fresh home and
no variable pointing into the build tree.

Environment: TARVONEL_BUILD_DIR (the configured build tree, built),
TARVONEL_SOURCE_DIR."""
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
import xsession  # noqa: E402

BUILD = os.environ["TARVONEL_BUILD_DIR"]
SOURCE = os.environ["TARVONEL_SOURCE_DIR"]
HOST = os.path.join(BUILD, "bin", "tarvonel")
NOBODY = 65534
COMMANDS = ["label", "report", "prompt", "params", "company", "desktop", "design"]
# The modules beside the plug-in and the library each one alone brings.
MODULES = {"qt": "libQt6Widgets.so.6", "smtp": "libcurl.so.4", "xlsx": "libz.so.1",
           "odbc": "libodbc.so.2", "report_odbc": "libodbc.so.2", "cups": "libcups.so.2",
           "collation": "libicui18n.so.72"}


def needed(path):
    return set(re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", check(["readelf", "-d", path]).stdout))


def run(args, **kw):
    kw.setdefault("capture_output", True)
    kw.setdefault("text", True)
    kw.setdefault("timeout", 600)
    return subprocess.run(args, **kw)


def check(args, **kw):
    r = run(args, **kw)
    if r.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s\n%s" % (args, r.returncode, r.stdout, r.stderr))
    return r


def pdftotext(path):
    return check(["pdftotext", "-layout", path, "-"]).stdout


def tree_state(folder):
    """Every file and folder under `folder` with its size and modification time."""
    state = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            st = os.lstat(path)
            state[os.path.relpath(path, folder)] = (st.st_size, st.st_mtime_ns)
    return state


class UserSession:
    """A fresh home for one user: the unprivileged user when run as root."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="tarvonel-user-")
        self.elsewhere = os.path.join(self.home, "trabalho")  # the folder commands run in
        os.makedirs(self.elsewhere)
        self.as_root = os.geteuid() == 0
        if self.as_root:
            for root, dirs, files in os.walk(self.home):
                for p in [root] + [os.path.join(root, n) for n in files]:
                    os.chown(p, NOBODY, NOBODY)
        # Only what a login gives: no variable names the build tree.
        self.env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": self.home,
            "LANG": "C.UTF-8",
            "CUPS_SERVER": "127.0.0.1:9",  # no print service: the built-in printer only
        }
        # A sanitized build keeps its reporting options.
        for name in ["ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"]:
            if name in os.environ:
                self.env[name] = os.environ[name]

    def run(self, args, **kw):
        return run(self.as_user(args), cwd=self.elsewhere, env=self.env, **kw)

    def as_user(self, args):
        prefix = (["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
                  if self.as_root else [])
        return prefix + list(args)

    def start(self, args, env):
        """Starts `args` as the user in the background, with `env` added."""
        return subprocess.Popen(self.as_user(args), cwd=self.elsewhere, env=dict(self.env, **env),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def pdfs(self):
        return sorted(glob.glob(os.path.join(self.home, "PDF", "*.pdf")))

    def close(self):
        shutil.rmtree(self.home, ignore_errors=True)


def assert_label_printed(case, session, result, before=()):
    case.assertEqual(result.returncode, 0, result.stderr)
    new = [p for p in session.pdfs() if p not in before]
    case.assertEqual(len(new), 1, result.stdout + result.stderr)
    text = pdftotext(new[0])
    case.assertIn("Manuel D'Oliveira & Filhos, Lda.", text)
    case.assertIn("C0042", text)
    return new[0]


class InstallTest(unittest.TestCase):
    """cmake --install into a temporary prefix, then the installed programs."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tarvonel-install-")
        os.chmod(cls.work, 0o755)
        cls.prefix = os.path.join(cls.work, "prefix")
        check(["cmake", "--install", BUILD, "--prefix", cls.prefix])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.user = UserSession()
        self.addCleanup(self.user.close)

    def test_layout(self):
        for path in ["bin/tarvonel", "lib/tarvonel/libtarvonel.so", "lib/tarvonel/Crpt_Etiq.rpt",
                     *["lib/tarvonel/tarvonel-%s.so" % m for m in MODULES],
                     "lib/tarvonel/Vendas.rpt", "lib/tarvonel/logotipo.png", "lib/tarvonel/demo/BELMOR.01",
                     "lib/tarvonel/demo/empresa01.db", "lib/libtarvonel-platform.so.0",
                     "share/man/man1/tarvonel.1.gz", "share/man/man5/tarvonel-template.5.gz",
                     "share/man/pt/man1/tarvonel.1.gz",
                     "share/bash-completion/completions/tarvonel",
                     "share/doc/tarvonel/README.md", "share/doc/tarvonel/docs/user-guide.md",
                     "share/doc/tarvonel/docs/screens/prompt-window.png",
                     "share/doc/tarvonel/docs/report-parameters.md",
                     "share/doc/tarvonel/docs/embedding.md", "share/doc/tarvonel/docs/template-format.md",
                     "include/tarvonel/host.h", "include/tarvonel/result.h",
                     "lib/cmake/Tarvonel/TarvonelConfig.cmake", "lib/pkgconfig/tarvonel.pc"]:
            self.assertTrue(os.path.exists(os.path.join(self.prefix, path)), path)
        # The installed demo names its installed database, not the build tree's.
        with open(os.path.join(self.prefix, "lib/tarvonel/demo/BELMOR.01"), encoding="cp1252") as f:
            settings = f.read()
        self.assertIn("Servidor=%s/lib/tarvonel/demo/empresa01.db" % self.prefix, settings)
        # Nothing installed leads back into the build tree: no text file names
        # it and no program or library searches it for libraries.
        for root, _, files in os.walk(self.prefix):
            for name in files:
                path = os.path.join(root, name)
                if os.path.islink(path):
                    continue
                with open(path, "rb") as f:
                    elf = f.read(4) == b"\x7fELF"
                    f.seek(0)
                    if elf:
                        dynamic = check(["readelf", "-d", path]).stdout
                        self.assertNotIn(BUILD, dynamic, path)
                    elif name != "empresa01.db":
                        self.assertFalse(BUILD.encode() in f.read(), path)

    def test_every_link_of_the_installed_documentation_resolves(self):
        docs = os.path.join(self.prefix, "share/doc/tarvonel")
        # Every guide of the source tree is installed.
        for name in os.listdir(os.path.join(SOURCE, "docs")):
            self.assertTrue(os.path.exists(os.path.join(docs, "docs", name)), name)
        checked = 0
        for root, _, files in os.walk(docs):
            for name in files:
                if not name.endswith(".md"):
                    continue
                page = os.path.join(root, name)
                for target in markdown_links(page):
                    if re.match(r"[a-z]+:", target):
                        continue  # a web address
                    path, _, anchor = target.partition("#")
                    linked = os.path.normpath(os.path.join(root, path)) if path else page
                    where = "%s -> %s" % (os.path.relpath(page, docs), target)
                    self.assertTrue(os.path.exists(linked), where)
                    if anchor and linked.endswith(".md"):
                        self.assertIn(anchor, heading_anchors(linked), where)
                    checked += 1
        self.assertGreater(checked, 0)

    def test_portuguese_manual_page_is_found_by_language(self):
        # The pages are found from the program's place on the PATH, as a user finds them.
        env = {"PATH": os.path.join(self.prefix, "bin") + ":/usr/bin:/bin", "HOME": self.work, "MANWIDTH": "100",
               "MANPAGER": "cat", "PAGER": "cat"}
        for lang, heading in (("pt", "SINOPSE"), ("en", "SYNOPSIS")):
            with self.subTest(lang=lang):
                r = run(["man", "-L", lang, "tarvonel"], env=env)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(heading, plain(r.stdout), plain(r.stdout)[:300])

    def test_heavy_libraries_come_with_their_modules_only(self):
        heavy = set(MODULES.values())
        for binary in ["bin/tarvonel", "lib/libtarvonel-platform.so.0", "lib/tarvonel/libtarvonel.so"]:
            self.assertEqual(needed(os.path.join(self.prefix, binary)) & heavy, set(), binary)
        for module, library in MODULES.items():
            self.assertIn(library, needed(os.path.join(self.prefix, "lib/tarvonel/tarvonel-%s.so" % module)))

    def test_a_missing_module_is_named_and_fails_only_its_command(self):
        host = os.path.join(self.prefix, "bin", "tarvonel")
        module = os.path.join(self.prefix, "lib/tarvonel/tarvonel-xlsx.so")
        aside = module + ".aside"
        os.rename(module, aside)
        try:
            workbook = os.path.join(self.user.home, "vendas.xlsx")
            listing = os.path.join(self.prefix, "lib/tarvonel/Vendas.rpt")
            result = self.user.run([host, "report", listing, "--param", "01-01-2020", "--param",
                                    "31-12-2030", "--param", "C0051", "--param", "x", "--param", "Falso",
                                    "--to", "excel", "--output", workbook])
            self.assertEqual(result.returncode, 5, result.stderr)
            self.assertEqual(result.stdout, "")
            self.assertIn("módulo xlsx", result.stderr)
            self.assertIn(module, result.stderr)
            self.assertFalse(os.path.exists(workbook))
            # The label needs no such module.
            assert_label_printed(self, self.user, self.user.run([host, "label", "--customer", "C0042"]))
        finally:
            os.rename(aside, module)

    def test_installed_label_from_another_folder(self):
        host = os.path.join(self.prefix, "bin", "tarvonel")
        before = tree_state(self.prefix)
        version = self.user.run([host, "--version"])
        self.assertEqual(version.stdout, "tarvonel 0.1.0\n")

        first = self.user.run([host, "label", "--customer", "C0042"])
        pdf = assert_label_printed(self, self.user, first)
        self.assertIn(pdf, first.stdout)
        # The demo company was copied into the user's data folder and its
        # copy names the copied database; a printer nobody chose (no terminal,
        # no --printer) is not remembered there.
        obrane = os.path.join(self.user.home, ".local/share/tarvonel/obrane")
        with open(os.path.join(obrane, "BELMOR.01"), encoding="cp1252") as f:
            settings = f.read()
        self.assertIn("Servidor=%s/empresa01.db" % obrane, settings)
        self.assertNotIn("Impressora=", settings)
        self.assertEqual(os.stat(os.path.join(obrane, "BELMOR.01")).st_mode & 0o777, 0o600)

        # A second run uses the copy (a document's customer, this time).
        second = self.user.run([host, "label", "--document", "FA 2024/1"])
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(len(self.user.pdfs()), 2)
        # Nothing was written into the installed folders.
        self.assertEqual(tree_state(self.prefix), before)

    @unittest.skipUnless(xsession.available(), "needs Xvfb, openbox, xdotool, xprop and ImageMagick")
    def test_installed_desktop_starts_from_the_prefix_and_from_path(self):
        host = os.path.join(self.prefix, "bin", "tarvonel")
        on_path = {"PATH": os.path.join(self.prefix, "bin") + ":" + self.user.env["PATH"]}
        for how, args, env in [("prefix", [host, "desktop"], {}), ("PATH", ["tarvonel", "desktop"], on_path)]:
            with self.subTest(how):
                x = xsession.XSession()
                self.addCleanup(x.close)
                desktop = self.user.start(args, dict(env, DISPLAY=x.display))
                self.addCleanup(lambda p=desktop: p.poll() is None and (p.kill(), p.communicate()))

                def shown():
                    if desktop.poll() is not None:
                        self.fail("the desktop ended (%d): %s" % (desktop.returncode, desktop.communicate()[1]))
                    return x.windows("^Tarvonel .* Documentos de venda$")
                xsession.wait_for(shown, "the desktop window (%s)" % how)
                # Painted: the frame, the toolbar and the documents' rows, not a blank screen.
                picture = os.path.join(self.user.home, "desktop-%s.png" % how)
                xsession.wait_for(lambda: x.colours(x.screenshot(picture)) > 16, "the window to be painted")
                desktop.kill()
                desktop.communicate()

    def test_desktop_entry_and_icon(self):
        entry = os.path.join(self.prefix, "share/applications/tarvonel.desktop")
        check(["desktop-file-validate", entry])
        with open(entry, encoding="utf-8") as f:
            text = f.read()
        self.assertIn('Exec="%s/bin/tarvonel" desktop\n' % self.prefix, text)
        self.assertIn("Comment[pt]=Imprimir etiquetas de clientes", text)
        self.assertIn("GenericName[pt]=Documentos de venda e etiquetas de clientes", text)
        self.assertIn("Icon=tarvonel\n", text)
        self.assertTrue(os.path.exists(os.path.join(self.prefix, "share/icons/hicolor/scalable/apps/tarvonel.svg")))

    def test_a_common_folder_that_cannot_be_written_leaves_other_companies_working(self):
        host = os.path.join(self.prefix, "bin", "tarvonel")
        obrane = os.path.join(self.user.home, ".local/share/tarvonel/obrane")
        os.makedirs(obrane)
        settings = ("[Ligação]\r\nServidor=%s/lib/tarvonel/demo/empresa01.db\r\n"
                    "Empresa=EMP02\r\nUser=tarvonel\r\n" % self.prefix)
        with open(os.path.join(obrane, "BELMOR.02"), "wb") as f:
            f.write(settings.encode("cp1252"))
        os.chmod(obrane, 0o555)  # as root, the folder stays root's: the user cannot write
        shown = self.user.run([host, "company", "show", "02"])
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertIn("Empresa: EMP02", shown.stdout)
        self.assertIn("a empresa de demonstração não está disponível", shown.stderr)
        self.assertEqual(self.user.run([host, "label", "--customer", "C0042"]).returncode, 3)

    def test_example_host_built_against_the_installed_kit(self):
        example = os.path.join(self.prefix, "share/doc/tarvonel/examples/embed")
        build = os.path.join(self.work, "example-cmake")
        # CMake's package, found through the prefix alone.
        check(["cmake", "-S", example, "-B", build, "-G", "Ninja",
               "-DCMAKE_PREFIX_PATH=" + self.prefix])
        check(["cmake", "--build", build])
        # pkg-config, the same source.
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(self.prefix, "lib/pkgconfig"))
        flags = check(["pkg-config", "--cflags", "--libs", "tarvonel"], env=env).stdout.split()
        libdir = check(["pkg-config", "--variable=libdir", "tarvonel"], env=env).stdout.strip()
        self.assertEqual(os.path.realpath(libdir), os.path.join(self.prefix, "lib"))
        by_pkgconfig = os.path.join(self.work, "label_host_pc")
        check(["cc", "-Wall", "-Wextra", "-Werror", os.path.join(example, "label_host.c"),
               "-o", by_pkgconfig, *flags, "-Wl,-rpath," + libdir])
        # The C++ call and the result record, from the installed headers alone.
        cxx_source = os.path.join(self.work, "one_call.cpp")
        with open(cxx_source, "w") as f:
            f.write("#include <tarvonel/host.hpp>\n#include <tarvonel/result.h>\n#include <cstdio>\n"
                    "int main() {\n"
                    "  tarvonel::DefaultPlatform platform;\n"
                    "  tarvonel::Result result;\n"
                    "  std::printf(\"%s %d\\n\", platform.pluginPath().c_str(), result.Tipo());\n"
                    "  return platform.get() ? 0 : 1;\n}\n")
        by_cxx = os.path.join(self.work, "one_call")
        check(["c++", "-std=c++17", "-Wall", "-Wextra", "-Werror", cxx_source, "-o", by_cxx,
               *flags, "-Wl,-rpath," + libdir])
        result = self.user.run([by_cxx])
        self.assertEqual(result.stdout, "%s/lib/tarvonel/libtarvonel.so 0\n" % self.prefix,
                         result.stderr)
        for exe in [os.path.join(build, "label_host"), by_pkgconfig]:
            before = self.user.pdfs()
            result = self.user.run([exe, "C0042"])
            # The four events in the ERP's order (the dialogs' questions between them).
            events = [l for l in result.stdout.splitlines() if l.startswith(("On", "Connection"))]
            self.assertEqual(events, ["OnAppEntrar 01", "ConnectionValidate 01",
                                      "OnVistaVendasOperacao 2001 C0042", "OnAppSair"],
                             result.stdout + result.stderr)
            assert_label_printed(self, self.user, result, before)

    def test_example_host_reports_an_unknown_company(self):
        build = os.path.join(self.work, "example-cmake-2")
        check(["cmake", "-S", os.path.join(SOURCE, "examples/embed"), "-B", build, "-G", "Ninja",
               "-DCMAKE_PREFIX_PATH=" + self.prefix])
        check(["cmake", "--build", build])
        result = self.user.run([os.path.join(build, "label_host"), "C0042", "77"])
        self.assertEqual(result.returncode, 1)
        self.assertIn("could not connect to company 77", result.stderr)
        self.assertEqual(self.user.pdfs(), [])


def markdown_links(path):
    """The targets of the Markdown links and images of a file, code left out."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"```.*?```", "", text, flags=re.S)
    text = re.sub(r"`[^`\n]*`", "", text)
    return re.findall(r"\]\(([^)\s]+)\)", text)


def heading_anchors(path):
    """The anchors a Markdown renderer gives the headings of a file."""
    with open(path, encoding="utf-8") as f:
        text = re.sub(r"```.*?```", "", f.read(), flags=re.S)
    anchors = set()
    for heading in re.findall(r"^#+ +(.+?) *$", text, re.M):
        slug = re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")
        anchors.add(slug)
    return anchors


def help_text(*args, lang="C.UTF-8"):
    return check([HOST, *args, "--help"], env=dict(os.environ, LC_ALL=lang)).stdout


def plain(text):
    """Text formatted for a terminal without its overstrikes (bold, underline)."""
    return re.sub(r".\x08", "", text)


def page_options(text):
    """The long options a manual page names."""
    return set(re.findall(r"--[a-z][a-z-]*[a-z]", text.replace("\\-", "-")))


class ManualTest(unittest.TestCase):
    def page(self, name):
        return os.path.join(BUILD, "packaging", "man", name)

    def test_both_pages_render_without_warnings(self):
        for name, heading in [("tarvonel.1.gz", "TARVONEL(1)"),
                              ("tarvonel-template.5.gz", "TARVONEL-TEMPLATE(5)"),
                              ("pt/tarvonel.1.gz", "TARVONEL(1)")]:
            r = run(["man", "--warnings", "-l", self.page(name)],
                    env=dict(os.environ, MANWIDTH="100", MAN_KEEP_FORMATTING="0", LANG="C.UTF-8"))
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(r.stderr, "", name)
            self.assertTrue(r.stdout.lstrip().startswith(heading), r.stdout[:200])

    def test_command_page_names_every_command_and_option(self):
        with gzip.open(self.page("tarvonel.1.gz"), "rt", encoding="utf-8") as f:
            page = f.read().replace("\\-", "-")
        commands = re.findall(r"^  ([a-z][a-z-]*) +[a-z]", help_text(), re.M)
        self.assertLessEqual(set(COMMANDS), set(commands))
        for command in commands:
            self.assertIn(".B " + command, page.replace(".B tarvonel ", ".B "), command)
            for option in set(re.findall(r"--[a-z][a-z-]*", help_text(command))):
                self.assertIn(option, page, "%s %s" % (command, option))
        self.assertIn("--version", page)

    def test_portuguese_page_in_step_with_the_english_one(self):
        pages = {}
        for lang, name in (("en", "tarvonel.1.gz"), ("pt", "pt/tarvonel.1.gz")):
            with gzip.open(self.page(name), "rt", encoding="utf-8") as f:
                pages[lang] = f.read()
        en, pt = pages["en"], pages["pt"]
        # The same options, commands, variables and exit statuses, section by section in number.
        self.assertEqual(page_options(pt), page_options(en))
        for pattern in (r"^\.B ([a-z]+)$", r"^\.B (TARVONEL_[A-Z_]+|[0-9])$", r"^\.I ([/$]\S*)$"):
            self.assertEqual(re.findall(pattern, pt.replace("CÓDIGO", "CODE"), re.M), re.findall(pattern, en, re.M),
                             pattern)
        self.assertEqual(len(re.findall(r"^\.SH ", pt, re.M)), len(re.findall(r"^\.SH ", en, re.M)))
        self.assertEqual(len(re.findall(r"^\.TP", pt, re.M)), len(re.findall(r"^\.TP", en, re.M)))
        # Every option the Portuguese help names is in the Portuguese page.
        for command in COMMANDS:
            for option in re.findall(r"--[a-z][a-z-]*", help_text(command, lang="pt_PT.UTF-8")):
                self.assertIn(option, page_options(pt), "%s %s" % (command, option))
        # Portuguese is the help's language under a Portuguese locale, and the default.
        for lang in ("pt_PT.UTF-8", "C.UTF-8", "POSIX"):
            self.assertIn("comandos:", help_text(lang=lang))
        # man -L pt -l renders the Portuguese page.
        r = run(["man", "-L", "pt", "-l", self.page("pt/tarvonel.1.gz")],
                env=dict(os.environ, MANWIDTH="100", MAN_KEEP_FORMATTING="0", LANG="C.UTF-8"))
        self.assertEqual(r.returncode, 0, r.stderr)
        for heading in ("SINOPSE", "DESCRIÇÃO", "ESTADO DE SAÍDA", "SAÍDA JSON"):
            self.assertIn(heading, plain(r.stdout))

    def test_template_page_follows_its_guide(self):
        with gzip.open(self.page("tarvonel-template.5.gz"), "rt", encoding="utf-8") as f:
            page = f.read()
        with open(os.path.join(SOURCE, "docs/template-format.md"), encoding="utf-8") as f:
            guide = f.read()
        for heading in re.findall(r"^## (.+)$", guide, re.M):
            self.assertIn(".SH " + heading.upper().replace("-", "\\-"), page)
        for heading in re.findall(r"^### (.+)$", guide, re.M):
            self.assertIn(".SS " + heading.replace("-", "\\-"), page)


class CompletionTest(unittest.TestCase):
    def complete(self, line, extra_env=None):
        """COMPREPLY for the command line typed so far (completing its last word)."""
        script = os.path.join(SOURCE, "packaging/completion/tarvonel")
        words = line.split(" ")
        bash = ('source "%s"; COMP_WORDS=(%s); COMP_CWORD=%d; _tarvonel; printf "%%s\\n" "${COMPREPLY[@]}"'
                % (script, " ".join("'%s'" % w for w in [HOST] + words[1:]), len(words) - 1))
        env = dict(os.environ, **(extra_env or {}))
        return [w for w in check(["bash", "-c", bash], env=env).stdout.splitlines() if w]

    def test_lists_the_commands(self):
        found = self.complete("tarvonel ")
        for command in COMMANDS:
            self.assertIn(command, found)
        self.assertIn("--version", found)
        self.assertEqual(self.complete("tarvonel re"), ["report"])

    def test_options_of_a_command(self):
        found = self.complete("tarvonel label --")
        for option in ["--company", "--customer", "--document", "--printer", "--copies"]:
            self.assertIn(option, found)
        self.assertNotIn("--mail-to", found)
        self.assertEqual(self.complete("tarvonel report x.rpt --to e"), ["excel"])
        self.assertEqual(self.complete("tarvonel label --customer "), [])  # a value, not an option
        self.assertEqual(sorted(self.complete("tarvonel company ")), ["create", "list", "show", "test"])

    def test_company_codes_and_templates(self):
        with tempfile.TemporaryDirectory() as data:
            os.makedirs(os.path.join(data, "tarvonel/obrane"))
            open(os.path.join(data, "tarvonel/obrane/BELMOR.07"), "w").close()
            found = self.complete("tarvonel label --company ", {"XDG_DATA_HOME": data})
            self.assertIn("07", found)
            self.assertIn("01", found)  # the demo company beside the plug-in
            os.makedirs(os.path.join(data, "mapas"))
            for name in ["Vendas.rpt", "notas.txt"]:
                open(os.path.join(data, "mapas", name), "w").close()
            found = self.complete("tarvonel report %s/mapas/" % data)
            self.assertIn("%s/mapas/Vendas.rpt" % data, found)
            self.assertNotIn("%s/mapas/notas.txt" % data, found)
            # A bare name: the plug-in's templates, as tarvonel looks for them.
            self.assertIn("Vendas.rpt", self.complete("tarvonel params Ven", {"XDG_DATA_HOME": data}))
            self.assertEqual(self.complete("tarvonel --js"), ["--json"])


@unittest.skipUnless(os.geteuid() == 0, "installing a Debian package needs root")
class DebianPackageTest(unittest.TestCase):
    """cpack from the build tree, the packages inspected, installed with apt-get,
    used, and removed again."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tarvonel-deb-")
        os.chmod(cls.work, 0o755)
        check(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
               "-B", cls.work])
        cls.deb = os.path.join(cls.work, "tarvonel_0.1.0_amd64.deb")
        cls.dev = os.path.join(cls.work, "tarvonel-dev_0.1.0_amd64.deb")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def field(self, deb, name):
        return check(["dpkg-deb", "-f", deb, name]).stdout.strip()

    def contents(self, deb):
        listing = check(["dpkg-deb", "-c", deb]).stdout.splitlines()
        return {line.split()[5].lstrip(".") for line in listing}

    def test_packages_and_their_contents(self):
        self.assertTrue(os.path.exists(self.deb), os.listdir(self.work))
        info = check(["dpkg-deb", "-I", self.deb]).stdout
        self.assertIn("Package: tarvonel\n", info)
        self.assertIn("Version: 0.1.0\n", info)
        self.assertIn("Architecture: amd64\n", info)
        files = self.contents(self.deb)
        for path in ["/usr/bin/tarvonel", "/usr/lib/tarvonel/libtarvonel.so",
                     *["/usr/lib/tarvonel/tarvonel-%s.so" % m for m in MODULES],
                     "/usr/lib/tarvonel/Crpt_Etiq.rpt", "/usr/lib/tarvonel/demo/BELMOR.01",
                     "/usr/lib/tarvonel/demo/empresa01.db", "/usr/lib/libtarvonel-platform.so.0",
                     "/usr/share/man/man1/tarvonel.1.gz",
                     "/usr/share/man/man5/tarvonel-template.5.gz",
                     "/usr/share/bash-completion/completions/tarvonel",
                     "/usr/share/man/pt/man1/tarvonel.1.gz",
                     "/usr/share/doc/tarvonel/README.md", "/usr/share/doc/tarvonel/docs/user-guide.md",
                     "/usr/share/doc/tarvonel/docs/embedding.md",
                     "/usr/share/applications/tarvonel.desktop",
                     "/usr/share/icons/hicolor/scalable/apps/tarvonel.svg"]:
            self.assertIn(path, files)
        self.assertFalse([f for f in files if f.startswith("/usr/include")])
        self.assertNotIn("/usr/lib/libtarvonel-platform.so", files)

        self.assertEqual(self.field(self.dev, "Package"), "tarvonel-dev")
        self.assertIn("tarvonel (= 0.1.0)", self.field(self.dev, "Depends"))
        dev_files = self.contents(self.dev)
        for path in ["/usr/include/tarvonel/entry.h", "/usr/include/tarvonel/host.h",
                     "/usr/include/tarvonel/host.hpp", "/usr/include/tarvonel/result.h",
                     "/usr/lib/cmake/Tarvonel/TarvonelConfig.cmake",
                     "/usr/lib/pkgconfig/tarvonel.pc", "/usr/lib/libtarvonel-platform.so"]:
            self.assertIn(path, dev_files)

    def test_dependencies_are_what_the_binaries_link(self):
        root = os.path.join(self.work, "extracted")
        check(["dpkg-deb", "-x", self.deb, root])
        os.makedirs(os.path.join(root, "debian"), exist_ok=True)
        open(os.path.join(root, "debian", "control"), "w").close()
        binaries = [os.path.join(root, p) for p in
                    ["usr/bin/tarvonel", "usr/lib/tarvonel/libtarvonel.so",
                     "usr/lib/libtarvonel-platform.so.0.1.0"] +
                    ["usr/lib/tarvonel/tarvonel-%s.so" % m for m in MODULES]]
        out = check(["dpkg-shlibdeps", "-O", "-l" + os.path.join(root, "usr/lib"), *binaries],
                    cwd=root).stdout
        linked = {d.strip() for d in out.split("=", 1)[1].split(",") if d.strip()}
        declared = {d.strip() for d in self.field(self.deb, "Depends").split(",")}
        self.assertTrue(linked, out)
        self.assertEqual(linked - declared, set())
        # Beyond what is linked, only the font the reports print with.
        self.assertEqual({d.split()[0] for d in declared - linked}, {"fonts-dejavu-core"})
        names = {d.split()[0] for d in linked}
        # The modules' libraries among them.
        for lib in ["libqt6gui6", "libqt6widgets6", "libcairo2", "libharfbuzz0b", "libfontconfig1",
                    "libsqlite3-0", "libodbc2", "libcurl4", "zlib1g", "libcups2", "libc6"]:
            self.assertIn(lib, names)
        # Names in scripts DejaVu lacks print through a fallback font.
        self.assertIn("fonts-wqy-microhei | fonts-noto-cjk", self.field(self.deb, "Recommends"))

    def test_installed_with_apt_used_and_removed(self):
        already = run(["dpkg-query", "-W", "-f=${Status}", "tarvonel"])
        if "installed" in already.stdout and "not-installed" not in already.stdout:
            self.fail("a tarvonel package is already installed on this machine; not touching it")
        apt = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300"]
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        try:
            check(apt + ["install", "--no-install-recommends", self.deb, self.dev], env=env,
                  cwd=self.work)
            self.assertEqual(check(["dpkg-query", "-W", "-f=${Version}", "tarvonel"]).stdout, "0.1.0")
            user = UserSession()
            self.addCleanup(user.close)
            self.assertEqual(user.run(["tarvonel", "--version"]).stdout, "tarvonel 0.1.0\n")
            result = user.run(["tarvonel", "label", "--customer", "C0042"])
            assert_label_printed(self, user, result)
            self.assertEqual(run(["man", "-w", "tarvonel"]).stdout.strip(),
                             "/usr/share/man/man1/tarvonel.1.gz")
            # The kit from the system's own paths.
            exe = os.path.join(self.work, "label_host")
            flags = check(["pkg-config", "--cflags", "--libs", "tarvonel"]).stdout.split()
            check(["cc", "/usr/share/doc/tarvonel/examples/embed/label_host.c", "-o", exe, *flags])
            os.chmod(self.work, 0o755)
            before = user.pdfs()
            assert_label_printed(self, user, user.run([exe, "C0042"]), before)
        finally:
            check(apt + ["purge", "tarvonel", "tarvonel-dev"], env=env)
        self.assertFalse(os.path.exists("/usr/bin/tarvonel"))
        self.assertFalse(os.path.exists("/usr/lib/tarvonel"))


if __name__ == "__main__":
    unittest.main()
