// The base class's members, direct calls, constructions of properties and name lookup
// along the scope chain, run by the interpreter inside a method of a class C that
// extends B.
#include <gtest/gtest.h>

#include <string>

#include "InterpreterTestFiles.h"

namespace qvx {
namespace {

using vmtest::InterpreterRuntime;
using vmtest::RunResult;

// B has an untyped slot x (set by its initializer from its argument), a constant k, a
// method m, a getter g (x + 100), a setter s (x = value + 1) and a Number slot d. C
// overrides m, has an untyped slot n, and its initializer passes 7 to B's. The script makes both classes and returns what C's
// method t gives on a new C. The code under test is t's body.
std::string ClassesFile(const std::string& code) {
    // The code under test goes into tC, which has room for 8 operands, 3 locals and 3 scopes;
    // local 0 is the new C, and locals 1 and 2 are free. Cases use name 9, the late multiname,
    // when the name comes from the operand stack, so new names belong after the existing ones. In
    // main, B is duplicated: one copy is C's base operand, the other is on the scope stack while C
    // is made, which puts B on the chain that C's methods close over.
    return R"(
version 16 46
ints
end
uints
end
doubles
end
strings
  string ""      ; 1
  string "B"     ; 2
  string "C"     ; 3
  string "x"     ; 4
  string "m"     ; 5
  string "g"     ; 6
  string "s"     ; 7
  string "k"     ; 8
  string "t"     ; 9
  string "d"     ; 10
  string "Number"  ; 11
  string "n"     ; 12
end
namespaces
  package 1      ; 1
end
nssets
  set 1
end
names
  qname 1 2      ; 1 B
  qname 1 3      ; 2 C
  qname 1 4      ; 3 x
  qname 1 5      ; 4 m
  qname 1 6      ; 5 g
  qname 1 7      ; 6 s
  qname 1 8      ; 7 k
  qname 1 9      ; 8 t
  multiname.late 1  ; 9
  qname 1 10     ; 10 d
  qname 1 11     ; 11 Number
  qname 1 12     ; 12 n
end
methods
  main: method
  initB: method params=0
  cinitB: method
  mB: method
  gB: method
  sB: method params=0
  initC: method
  cinitC: method
  mC: method
  tC: method
  selfF: method
end
metadata
end
instances
  B: instance name=1 flags=0x01 init=initB
    trait slot name=3 id=1
    trait const name=7 id=2
    trait method name=4 disp=0 method=mB
    trait getter name=5 disp=0 method=gB
    trait setter name=6 disp=0 method=sB
    trait slot name=10 id=3 type=11
  end
  C: instance name=2 base=1 flags=0x01 init=initC
    trait method name=4 disp=0 method=mC attrs=0x20
    trait method name=8 disp=0 method=tC
    trait slot name=12 id=0
  end
end
classes
  class init=cinitB
  end
  class init=cinitC
  end
end
scripts
  script init=main
    trait class name=1 id=1 class=B
    trait class name=2 id=2 class=C
  end
end
bodies
  body method=cinitB stack=1
    code
      ret.void
    end
  end
  body method=cinitC stack=1
    code
      ret.void
    end
  end
  body method=initB stack=2 locals=2
    code
      get0
      get1
      slot.set 1
      ret.void
    end
  end
  body method=initC stack=2
    code
      get0
      push.i8 7
      super.init 1
      ret.void
    end
  end
  body method=mB stack=1
    code
      push.str "B.m"
      ret
    end
  end
  body method=mC stack=1
    code
      push.str "C.m"
      ret
    end
  end
  body method=gB stack=2
    code
      get0
      slot.get 1
      push.i8 100
      add
      ret
    end
  end
  body method=sB stack=3 locals=2
    code
      get0
      get1
      push.i8 1
      add
      slot.set 1
      ret.void
    end
  end
  body method=selfF stack=1
    code
      get0
      ret
    end
  end
  body method=tC stack=8 locals=3 maxscope=3
    code
)" + code + R"(
    end
  end
  body method=main stack=4 maxscope=2
    code
      get0
      scope.push
      push.null
      class.new B
      dup
      scope.push
      class.new C
      scope.pop
      new 0
      prop.call ::t 0
      ret
    end
  end
end
)";
}

// A scope of the method's own that has no names, so that lookups pass on to the chain.
#define EMPTY_SCOPE "object.new 0\nscope.push\n"

// An error of 0 means t returned normally, and -1 that it threw a value without an error number.
// The text is matched only over its own length, so "Error #1037" is enough for a message that goes
// on after the number.
struct Case {
    const char* name;
    const char* code;
    const char* text;  // the result, or the start of the error's text
    int error = 0;
};

class InterpreterClasses : public ::testing::Test {
protected:
    // Assembles, loads and runs one body. A load error comes back as the result's error with
    // nothing run; otherwise the value is either what t returned or what it threw.
    RunResult Run(const std::string& code) {
        RunResult result;
        // Each case loads a file that defines B and C again, so each gets a new domain below the
        // core one and cannot meet the classes of an earlier case.
        rt.domain = rt.host.NewDomain(rt.coreDomain);
        vmtest::Loaded loaded = vmtest::Load(rt.host, VmAssembler::AssembleOrDie(ClassesFile(code)), rt.domain);
        if (loaded.error) {
            result.error = loaded.error;
            return result;
        }
        // The lambda assigns value and may be left by a throw. Volatile makes the code after
        // CatchRecord read what was really stored instead of a copy kept from before the call.
        VmValue volatile value = kVmUndefined;
        ExceptionRecord* caught = vmtest::CatchRecord(rt.host, [&] { value = rt.host.RunPool(loaded.pool, rt.domain); });
        result.value = caught ? caught->value : value;
        if (caught) {
            int number = rt.host.ErrorNumberOf(caught->value);
            // A thrown value that is not a numbered error would give 0, which means success here,
            // so it is turned into -1.
            result.error = number ? number : -1;
        }
        result.text = vmtest::TextOf(rt.host, result.value);
        return result;
    }
    void Check(const Case* cases, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.name);
            RunResult r = Run(c.code);
            // The text is printed on a mismatch, as an unexpected error's message says more than
            // its number.
            EXPECT_EQ(r.error, c.error) << r.text;
            EXPECT_EQ(r.text.substr(0, std::string(c.text).size()), c.text);
        }
    }
    InterpreterRuntime rt;
};

// Super access starts its lookup at B even though the receiver is a C: m gives "B.m" where an
// ordinary call gives "C.m", and t, which only C declares, is not found. The initializer chain
// sets x to 7, so the getter gives 7 + 100 = 107, and the setter given 3 leaves 3 + 1 = 4 in slot
// 1.
TEST_F(InterpreterClasses, TheBaseClassesMembers) {
    // The failures differ by what B declares under the name: assigning to a method is 1037,
    // assigning to a constant or to a getter without a setter is 1074, and reading a setter
    // without a getter is 1077. In the function case selfF returns its receiver, and local 1 keeps
    // the object to compare it with.
    const Case cases[] = {
        {"InitializerChain", "get0\nslot.get 1\nret", "7"},
        // Slots start at their type's value: each initializer sets the slots its type declares.
        {"BaseNumberSlotStartsNaN", "get0\nprop.get ::d\nret", "NaN"},
        {"UntypedSlotStartsUndefined", "get0\nprop.get ::n\nret", "undefined"},
        {"OrdinaryCallTakesTheOverride", "get0\nprop.call ::m 0\nret", "C.m"},
        {"SuperCall", "get0\nsuper.call ::m 0\nret", "B.m"},
        {"SuperCallDiscardingItsResult", "get0\nsuper.callvoid ::m 0\npush.i8 1\nret", "1"},
        {"SuperGetOfAMethodIsAFunction", "get0\nsuper.get ::m\ntypeof\nret", "function"},
        {"SuperGetBindsTheBaseMethod", "get0\nsuper.get ::m\npush.null\ncall 0\nret", "B.m"},
        {"SuperGetOfASlot", "get0\nsuper.get ::x\nret", "7"},
        {"SuperGetCallsTheGetter", "get0\nsuper.get ::g\nret", "107"},
        {"SuperGetByRuntimeName", "get0\npush.str \"x\"\nsuper.get 9\nret", "7"},
        {"SuperSetOfASlot", "get0\npush.i8 3\nsuper.set ::x\nget0\nslot.get 1\nret", "3"},
        {"SuperSetCallsTheSetter", "get0\npush.i8 3\nsuper.set ::s\nget0\nslot.get 1\nret", "4"},
        {"SuperSetOfAMethod", "get0\npush.i8 3\nsuper.set ::m\npush.i8 0\nret", "Error #1037", kErrAssignToMethod},
        {"SuperSetOfAConstant", "get0\npush.i8 3\nsuper.set ::k\npush.i8 0\nret", "Error #1074", kErrReadOnly},
        {"SuperSetWithoutASetter", "get0\npush.i8 3\nsuper.set ::g\npush.i8 0\nret", "Error #1074", kErrReadOnly},
        {"SuperGetWithoutAGetter", "get0\nsuper.get ::s\nret", "Error #1077", kErrWriteOnly},
        {"SuperGetOfANameTheBaseLacks", "get0\nsuper.get ::t\nret", "Error #1070", kErrNoSuchBaseMethod},
        {"SuperGetOnNull", "push.null\nsuper.get ::x\nret", "Error #1009", kErrNullAccess},
        {"AFunctionInAPropertyIsCalledOnItsObject",
         "push.str \"f\"\nfunc.new selfF\nobject.new 1\ndup\nput1\nprop.call ::f 0\nget1\nsame\nret", "true"},
        {"DirectCallOfTheBaseMethod", "get0\ncall.direct mB 0\nret", "B.m"},
        {"DirectCallOfTheGetter", "get0\ncall.direct gB 0\nret", "107"},
    };
    Check(cases, std::size(cases));
}

TEST_F(InterpreterClasses, ConstructingProperties) {
    // A runtime name is pushed after the object and before the arguments. The failing cases
    // separate a method, which cannot be constructed (1064), from a slot whose value is no
    // constructor (1115; x holds 7 here), and from a null object (1009).
    const Case cases[] = {
        {"AClassInASlot", EMPTY_SCOPE "find.strict ::B\npush.i8 4\nprop.new ::B 1\nprop.get ::x\nret", "4"},
        {"TheNewObjectIsOfTheClass", EMPTY_SCOPE "find.strict ::C\nprop.new ::C 0\nprop.call ::m 0\nret", "C.m"},
        {"ARuntimeName", EMPTY_SCOPE "find.strict ::B\npush.str \"B\"\npush.i8 5\nprop.new 9 1\nprop.get ::x\nret", "5"},
        {"AMethod", "get0\nprop.new ::m 0\nret", "Error #1064", kErrConstructMethod},
        {"ANumber", "get0\nprop.new ::x 0\nret", "Error #1115", kErrNotConstructible},
        {"OnNull", "push.null\nprop.new ::x 0\nret", "Error #1009", kErrNullAccess},
    };
    Check(cases, std::size(cases));
}

// x belongs to instances of B, so the class objects on the chain do not have it and only a scope
// pushed by the code can supply it. The receiver answers with 7 and the object pushed by
// scope.with answers with 5, so the result tells which scope was found first.
TEST_F(InterpreterClasses, NameLookupAlongTheScopeChain) {
    // Without a holder, find falls back to the global object, while find.strict and find.value
    // throw 1065. Swapping the two pushes changes the answer from 7 to 5; popping the with scope,
    // or leaving its object empty, gives the receiver's 7 again.
    const Case cases[] = {
        // C's methods close over the global object, B and C; none of them has x.
        {"StrictWithoutAHolder", EMPTY_SCOPE "find.strict ::x\nret", "Error #1065", kErrUndefinedName},
        {"ValueWithoutAHolder", EMPTY_SCOPE "find.value ::x\nret", "Error #1065", kErrUndefinedName},
        {"OtherwiseTheGlobalObject", EMPTY_SCOPE "find ::x\nscope.global\nsame\nret", "true"},
        {"TheGlobalObjectHoldsTheClasses", EMPTY_SCOPE "find.strict ::C\nscope.global\nsame\nret", "true"},
        {"TheDefiningScript", EMPTY_SCOPE "find.def ::B\nscope.global\nsame\nret", "true"},
        {"TheDefinedValue", EMPTY_SCOPE "find.value ::B\nfind.def ::B\nprop.get ::B\nsame\nret", "true"},
        {"TheLocalScopeStackFirst", "get0\nscope.push\nfind.strict ::x\nget0\nsame\nret", "true"},
        {"ARuntimeName", "get0\nscope.push\npush.str \"x\"\nfind.strict 9\nget0\nsame\nret", "true"},
        {"TheInnermostScopeWins",
         "push.str \"x\"\npush.i8 5\nobject.new 1\nscope.with\nget0\nscope.push\nfind.value ::x\nret", "7"},
        {"AWithScopeAnswersItsDynamicNames",
         "get0\nscope.push\npush.str \"x\"\npush.i8 5\nobject.new 1\nscope.with\nfind.value ::x\nret", "5"},
        {"APoppedScopeIsNotSearched",
         "get0\nscope.push\npush.str \"x\"\npush.i8 5\nobject.new 1\nscope.with\nscope.pop\nfind.value ::x\nret", "7"},
        {"AMissingDynamicNameFallsThrough",
         "get0\nscope.push\nobject.new 0\nscope.with\nfind.value ::x\nret", "7"},
    };
    Check(cases, std::size(cases));
}

}  // namespace
}  // namespace qvx
