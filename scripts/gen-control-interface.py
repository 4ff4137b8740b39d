#!/usr/bin/env python3
"""Makes the control's interface code from its two tables.

    gen-control-interface.py METHODS OPERATIONS OUTDIR

METHODS is src/control/com/methods.table (the 165 interface methods),
OPERATIONS src/control/operations.table (the operations behind them). Into
OUTDIR go:
  AxSelvaneUniv.idl          the interface, event interface, class and library (widl)
  com_method_decls.inc       the method declarations of the control class
  com_methods.inc            the forwarders and the workers
  control/operations.h       every operation's declaration
  pending_operations.cpp     stand-ins for the operations not written yet
  method_list.inc            the table as data, for the type-library test
  com_ids.h                  the identifiers as braced texts (registration)
A file whose text did not change is not rewritten, so nothing rebuilds.
"""
import pathlib
import re
import sys

CLSID = "3F7C3630-0482-4E5D-B61B-257726ED2631"
IID = "B2498212-6A45-40B7-9F45-6CBEF4E0A03B"
DIID_EVENTS = "DC96667E-12C7-4667-BC11-29E7E6C55B3A"
# widl (7.0) writes 0x0D as the last byte of the library identifier in the
# type library, whatever the IDL says; this one ends in 0x0D so that the
# registered library and the identifier the code uses agree.
LIBID = "38E08F5E-AE50-4A94-AE4F-6D42F5D8B00D"
APPID = "E7BE13AF-2199-4C5F-B687-A641DA58C17D"


class Param:
    def __init__(self, text):
        name, _, kind = text.strip().partition(":")
        self.name = name.strip()
        self.is_int = kind.strip() == "int"
        if kind.strip() not in ("", "int"):
            raise SystemExit(f"bad parameter type in {text!r}")


class Method:
    def __init__(self, dispid, name, params, result, special=False, forward=None, code="ansi", call=None):
        self.dispid, self.name, self.params = dispid, name, params
        self.result, self.special, self.forward = result, special, forward
        self.code, self.call = code, call


def read_rows(path):
    for number, line in enumerate(pathlib.Path(path).read_text(encoding="utf-8").splitlines(), 1):
        line = line.strip()
        if line and not line.startswith("#"):
            yield number, [cell.strip() for cell in line.split("|")]


def read_methods(path):
    """All interface methods by dispid: plain methods, workers and specials."""
    methods = {}

    def add(method, number):
        known = methods.get(method.dispid)
        if known is not None:
            same = (known.name, known.call) == (method.name, method.call)
            if not same:
                raise SystemExit(f"{path}:{number}: dispid {method.dispid} given twice")
            return
        methods[method.dispid] = method

    for number, cells in read_rows(path):
        if len(cells) != 7:
            raise SystemExit(f"{path}:{number}: expected 7 columns, found {len(cells)}")
        dispid, name, worker, params, result, code, call = cells
        params = [] if params == "-" else [Param(p) for p in params.split(",")]
        special = result.startswith("special:")
        result = result.split(":")[-1]
        if result not in ("int", "string") or code not in ("ansi", "utf8"):
            raise SystemExit(f"{path}:{number}: bad result or text code")
        if special:
            add(Method(int(dispid), name, params, result, special=True), number)
        elif worker == "-":
            add(Method(int(dispid), name, params, result, code=code, call=call), number)
        else:
            m = re.fullmatch(r"(\w+)\((\d+)\)", worker)
            if not m:
                raise SystemExit(f"{path}:{number}: bad worker {worker!r}")
            add(Method(int(m.group(2)), m.group(1), params, result, code=code, call=call), number)
            add(Method(int(dispid), name, params, result, forward=m.group(1)), number)
    return [methods[d] for d in sorted(methods)]


class Operation:
    def __init__(self, status, returns, name, params):
        self.status, self.returns, self.name, self.params = status, returns, name, params

    def declaration(self):
        return f"{self.returns} {self.name}({self.params})"


def read_operations(path):
    ops = {}
    for number, cells in read_rows(path):
        if len(cells) != 4 or cells[0] not in ("built", "pending"):
            raise SystemExit(f"{path}:{number}: expected status | return | name | parameters")
        ops[cells[2]] = Operation(*cells)
    return ops


def check(methods, ops):
    ids = [m.dispid for m in methods]
    expected = [d for d in range(1, 168) if d not in (139, 148)]
    if ids != expected or len(methods) != 165:
        missing = sorted(set(expected) - set(ids))
        raise SystemExit(f"methods: {len(methods)} methods; missing dispids {missing}")
    names = {m.name for m in methods}
    for m in methods:
        if m.forward and m.forward not in names:
            raise SystemExit(f"{m.name} forwards to an unknown worker {m.forward}")
        if m.call:
            op = m.call.split("(")[0]
            if op not in ops:
                raise SystemExit(f"{m.name} calls {op}, which operations.table lacks")
            returns_text = "char*" in ops[op].returns
            if returns_text != (m.result == "string"):
                raise SystemExit(f"{m.name}: result type differs from {op}'s")


# ---- IDL ----

def idl_params(m):
    out = [f"[in] {'int' if p.is_int else 'BSTR'} {p.name}" for p in m.params]
    out.append(f"[out, retval] {'int' if m.result == 'int' else 'BSTR'}* pVal")
    return ", ".join(out)


def make_idl(methods):
    lines = [
        "// Generated by scripts/gen-control-interface.py from methods.table.",
        'import "oaidl.idl";',
        'import "ocidl.idl";',
        "",
        f'[object, uuid({IID}), dual, nonextensible, helpstring("IAxSelvaneUniv Interface"), pointer_default(unique)]',
        "interface IAxSelvaneUniv : IDispatch",
        "{",
    ]
    for m in methods:
        lines.append(f'    [id({m.dispid}), helpstring("method {m.name}")] HRESULT {m.name}({idl_params(m)});')
    lines += [
        "};",
        "",
        f'[uuid({LIBID}), version(1.0), helpstring("AxSelvaneUniv 1.0 Type Library")]',
        "library AxSelvaneUnivLib",
        "{",
        '    importlib("stdole2.tlb");',
        f'    [uuid({DIID_EVENTS}), helpstring("_IAxSelvaneUnivEvents Interface")]',
        "    dispinterface _IAxSelvaneUnivEvents",
        "    {",
        "    properties:",
        "    methods:",
        "    };",
        f'    [uuid({CLSID}), helpstring("AxSelvaneUniv Class")]',
        "    coclass AxSelvaneUniv",
        "    {",
        "        [default] interface IAxSelvaneUniv;",
        "        [default, source] dispinterface _IAxSelvaneUnivEvents;",
        "    };",
        "};",
    ]
    return "\n".join(lines) + "\n"


# ---- C++ of the COM class ----

def cpp_params(m):
    out = [f"{'int' if p.is_int else 'BSTR'} {p.name}" for p in m.params]
    out.append(f"{'int' if m.result == 'int' else 'BSTR'}* pVal")
    return ", ".join(out)


def make_decls(methods):
    lines = ["// Generated by scripts/gen-control-interface.py from methods.table."]
    for m in methods:
        lines.append(f"STDMETHODIMP {m.name}({cpp_params(m)}) override;")
    return "\n".join(lines) + "\n"


def forwarder(m):
    args = [p.name if p.is_int else f"BstrCopy({p.name})" for p in m.params] + ["out"]
    kind = "int" if m.result == "int" else "text"
    out_type = "int*" if m.result == "int" else "BSTR*"
    return [
        f"STDMETHODIMP CAxSelvaneUniv::{m.name}({cpp_params(m)}) {{",
        f"  return forward_{kind}(pVal, [&](IAxSelvaneUniv* w, {out_type} out) {{",
        f"    return w->{m.name_of_worker}({', '.join(args)});",
        "  });",
        "}",
    ]


def worker(m):
    texts = [p for p in m.params if not p.is_int]
    call = m.call
    for i, p in enumerate(texts):
        call = re.sub(rf"\b{re.escape(p.name)}\b", f"t[{i}]", call)
    code = "TextCode::utf8" if m.code == "utf8" else "TextCode::ansi"
    kind = "int" if m.result == "int" else "text"
    unused = [p.name for p in m.params if p.is_int and not re.search(rf"\b{p.name}\b", call)]
    return [
        f"STDMETHODIMP CAxSelvaneUniv::{m.name}({cpp_params(m)}) {{",
        *[f"  (void){u};  // not passed on" for u in unused],
        f"  const WorkerTexts t({code}, {{{', '.join(p.name for p in texts)}}});",
        f"  if (!begin_work(t)) return refuse_{kind}(pVal);",
        *(["  AxControl* c = &fields_;"] if re.search(r"\bc\b", call) else []),
        f"  return {kind}_result({call}, {code}, pVal);",
        "}",
    ]


def make_methods(methods):
    lines = ["// Generated by scripts/gen-control-interface.py from methods.table.", ""]
    for m in methods:
        if m.special:
            continue
        if m.forward:
            m.name_of_worker = m.forward
            lines += forwarder(m)
        else:
            lines += worker(m)
        lines.append("")
    return "\n".join(lines)


# ---- operations ----

def make_operations_header(ops):
    lines = [
        "// Generated by scripts/gen-control-interface.py from operations.table:",
        "// the control operations behind the interface methods. Texts are in the",
        "// system code page; a char* result is a T_Alloc block the caller frees, a",
        "// const char* result a process-wide text.",
        "#pragma once",
        "",
        '#include "control/control.h"',
        "",
    ]
    lines += [f"{op.declaration()};" for op in ops.values()]
    return "\n".join(lines) + "\n"


def make_pending(ops):
    lines = [
        "// Generated by scripts/gen-control-interface.py: stand-ins for the",
        "// operations that are not written yet.",
        '#include "control/operations.h"',
        '#include "control/errors.h"',
        "",
    ]
    for op in ops.values():
        if op.status != "pending":
            continue
        takes_control = op.params.startswith("AxControl* c")
        unused = [p.split()[-1] for p in op.params.split(",") if p.strip()]
        unused = [u for u in unused if u != "c" or not takes_control]
        lines.append(f"{op.declaration()} {{")
        for u in unused:
            lines.append(f"  (void){u};")
        status = "AxOperationNotBuilt(c)" if takes_control else "AxOperationNotBuilt(nullptr)"
        if "char*" in op.returns:
            lines += [f"  {status};", "  return nullptr;"]
        else:
            lines.append(f"  return {status};")
        lines += ["}", ""]
    return "\n".join(lines)


def make_method_list(methods):
    lines = ["// Generated by scripts/gen-control-interface.py: {dispid, name, int result, parameters}."]
    for m in methods:
        params = ", ".join(f'{{"{p.name}", {"true" if p.is_int else "false"}}}' for p in m.params)
        lines.append(f'{{{m.dispid}, "{m.name}", {"true" if m.result == "int" else "false"}, {{{params}}}}},')
    return "\n".join(lines) + "\n"


def make_ids():
    lines = ["// Generated by scripts/gen-control-interface.py: the braced texts of the identifiers.", "#pragma once", ""]
    for name, value in (("CLSID", CLSID), ("IID", IID), ("DIID_EVENTS", DIID_EVENTS), ("LIBID", LIBID), ("APPID", APPID)):
        lines.append(f'inline constexpr wchar_t kAx{name}Text[] = L"{{{value}}}";')
    return "\n".join(lines) + "\n"


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    if not path.exists() or path.read_text(encoding="utf-8") != text:
        path.write_text(text, encoding="utf-8")


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    methods = read_methods(sys.argv[1])
    ops = read_operations(sys.argv[2])
    check(methods, ops)
    out = pathlib.Path(sys.argv[3])
    write(out / "AxSelvaneUniv.idl", make_idl(methods))
    write(out / "com_method_decls.inc", make_decls(methods))
    write(out / "com_methods.inc", make_methods(methods))
    write(out / "control" / "operations.h", make_operations_header(ops))
    write(out / "pending_operations.cpp", make_pending(ops))
    write(out / "method_list.inc", make_method_list(methods))
    write(out / "com_ids.h", make_ids())


if __name__ == "__main__":
    main()
