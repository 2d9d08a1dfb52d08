// Properties, slots, enumeration and type tests run by the interpreter.
#include <gtest/gtest.h>

#include <string>

#include "InterpreterTestFiles.h"

namespace qvx {
namespace {

using vmtest::InterpreterRuntime;
using vmtest::MethodUnderTest;
using vmtest::RunMethod;
using vmtest::RunResult;

// C has an int slot x (1), a Number slot y (2) and an int constant k (3).
const char* const kSlots =
    "    trait slot name=8 id=1 type=2\n    trait slot name=9 id=2 type=3\n    trait const name=11 id=3 type=2\n";

// The last three fields are for the few cases that need them. They are filled by position, so a
// case that gives handlers must also write out error 0 and an empty signature.
struct Case {
    const char* name;
    const char* code;
    const char* text;  // the result, or the start of the error's text
    int error = 0;
    const char* signature = "";
    const char* handlers = "";
    const char* bodyTraits = "";
};

class InterpreterProperties : public ::testing::Test {
protected:
    // Runs each case as a method whose local 0 is an instance of the class with the kSlots traits.
    // The expected text is compared as a prefix, which lets error cases give just the number.
    void Check(const Case* cases, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.name);
            MethodUnderTest body;
            body.signature = c.signature;
            // Six operands and four locals have to hold every case; the enumeration loops use
            // locals 1 to 3 for the object, the index and the sum.
            body.header = "stack=6 locals=4 scope=0 maxscope=2";
            body.code = c.code;
            body.handlers = c.handlers;
            body.bodyTraits = c.bodyTraits;
            body.classTraits = kSlots;
            // Without an instance as receiver, get0 would not give the sealed object that the slot
            // cases read and write.
            body.instanceReceiver = true;
            RunResult r = RunMethod(rt, body);
            EXPECT_EQ(r.error, c.error) << r.text;
            EXPECT_EQ(r.text.substr(0, std::string(c.text).size()), c.text);
        }
    }
    InterpreterRuntime rt;
};

#define OBJECT_AB "push.str \"a\"\npush.i8 1\npush.str \"b\"\npush.i8 2\nobject.new 2\n"

// Name 10 takes its name from the operand stack, above the object and below the value to write.
// The name may be a number: 9 written under the integer 3 is read back under the string "3", and
// on an array it selects the element.
TEST_F(InterpreterProperties, DynamicPropertiesByNameAndRuntimeName) {
    // For has, the name lies below the object. In DeleteRemoves the object is duplicated first, as
    // prop.delete uses up one copy and leaves a boolean that must be dropped before the read.
    const Case cases[] = {
        {"SetThenGet", "object.new 0\ndup\npush.i8 5\nprop.set ::a\nprop.get ::a\nret", "5"},
        {"LiteralFirstNameWins", "push.str \"a\"\npush.i8 1\npush.str \"a\"\npush.i8 2\nobject.new 2\nprop.get ::a\nret",
         "1"},
        {"MissingIsUndefined", "object.new 0\nprop.get ::a\nret", "undefined"},
        {"RuntimeName", "object.new 0\ndup\npush.str \"k\"\npush.i8 7\nprop.set 10\npush.str \"k\"\nprop.get 10\nret",
         "7"},
        {"RuntimeNameThatIsANumber", OBJECT_AB "dup\npush.i8 3\npush.i8 9\nprop.set 10\npush.str \"3\"\nprop.get 10\nret",
         "9"},
        {"ArrayIndex", "push.i8 4\npush.i8 5\npush.i8 6\narray.new 3\npush.i8 1\nprop.get 10\nret", "5"},
        {"ArrayIndexWrite",
         "array.new 0\ndup\npush.i8 2\npush.str \"z\"\nprop.set 10\npush.i8 2\nprop.get 10\nret", "z"},
        {"InitWritesLikeSet", "object.new 0\ndup\npush.i8 5\nprop.init ::a\nprop.get ::a\nret", "5"},
        {"DeleteAnswersTrue", OBJECT_AB "prop.delete ::a\nret", "true"},
        {"DeleteRemoves", OBJECT_AB "dup\nprop.delete ::a\ndrop\nprop.get ::a\nret", "undefined"},
        {"HasOwn", "push.str \"b\"\n" OBJECT_AB "has\nret", "true"},
        {"HasNot", "push.str \"c\"\n" OBJECT_AB "has\nret", "false"},
        {"GetOnNull", "push.null\nprop.get ::a\nret", "Error #1009", kErrNullAccess},
        {"GetOnUndefined", "push.undef\nprop.get ::a\nret", "Error #1010", kErrUndefinedAccess},
        {"SetOnNull", "push.null\npush.i8 1\nprop.set ::a\nret.void", "Error #1009", kErrNullAccess},
    };
    Check(cases, std::size(cases));
}

// A typed slot converts on each write, whether by slot number or by name: 2.5 becomes 2 in the int
// slot and stays 2.5 in the Number slot. Names the sealed class lacks fail with 1069 on reading
// and 1056 on writing, while deleting a declared one just answers false.
TEST_F(InterpreterProperties, SlotsAndSealedObjects) {
    // The constant refuses prop.set but accepts prop.init. In the last case the receiver is the
    // outermost scope, so gslot.set 1 writes its slot x; reading that 9 through gslot.get,
    // scope.global and scope.get 0 gives 9 + 9 + 9 = 27.
    const Case cases[] = {
        {"SlotWriteCoercesToInt", "get0\npush.double 2.5\nslot.set 1\nget0\nslot.get 1\nret", "2"},
        {"NumberSlot", "get0\npush.double 2.5\nslot.set 2\nget0\nslot.get 2\nret", "2.5"},
        {"SlotByName", "get0\npush.str \"12\"\nprop.set ::x\nget0\nslot.get 1\nret", "12"},
        {"NameBySlot", "get0\npush.i8 7\nslot.set 2\nget0\nprop.get ::y\nret", "7"},
        {"ConstantIsReadOnly", "get0\npush.i8 1\nprop.set ::k\nret.void", "Error #1074", kErrReadOnly},
        {"ConstantInitializes", "get0\npush.i8 3\nprop.init ::k\nget0\nprop.get ::k\nret", "3"},
        {"SealedReadOfAMissingName", "get0\nprop.get ::nope\nret", "Error #1069", kErrPropertyNotFound},
        {"SealedWriteOfAMissingName", "get0\npush.i8 1\nprop.set ::nope\nret.void", "Error #1056", kErrNotDynamic},
        {"SealedDeleteIsFalse", "get0\nprop.delete ::x\nret", "false"},
        {"GlobalSlotsOfTheOutermostScope",
         "get0\nscope.push\npush.i8 9\ngslot.set 1\ngslot.get 1\nscope.global\nslot.get 1\nadd\nscope.get 0\nslot.get 1\n"
         "add\nret",
         "27"},
    };
    Check(cases, std::size(cases));
}

// enum.step works on two locals, the object and the index, and pushes whether there is another
// property; enum.next takes both from the stack and pushes the next index, with 0 as the end. Both
// loops add 1 and 2 to get 3, and to.int keeps the sum an integer like the 0 it starts from.
TEST_F(InterpreterProperties, EnumerationWalksEveryProperty) {
    // The sum of the values of {a: 1, b: 2} through each form, and the names.
    const Case cases[] = {
        {"StepLocals",
         OBJECT_AB "as.any\nput1\npush.i8 0\nput2\npush.i8 0\nput3\nloop:\nmark\nenum.step 1 2\nbr.false done\n"
                   "get3\nget1\nget2\nenum.value\nadd\nto.int\nput3\nbr loop\ndone:\nget3\nret",
         "3"},
        {"NameAtTheFirstIndex", "push.str \"a\"\npush.i8 1\nobject.new 1\ndup\npush.i8 0\nenum.next\nenum.name\nret", "a"},
        {"ValueAtTheFirstIndex", "push.str \"a\"\npush.i8 1\nobject.new 1\ndup\npush.i8 0\nenum.next\nenum.value\nret",
         "1"},
        {"NextIndex",
         OBJECT_AB "put1\npush.i8 0\nput2\npush.i8 0\nput3\nloop:\nmark\nget1\nget2\nenum.next\ndup\nput2\n"
                   "br.false done\nget3\nget1\nget2\nenum.value\nadd\nto.int\nput3\nbr loop\ndone:\nget3\nret",
         "3"},
        {"StepEndsWithANullObject",
         OBJECT_AB "put1\npush.i8 0\nput2\nenum.step 1 2\nenum.step 1 2\nenum.step 1 2\nget1\ntypeof\nadd\nadd\nadd\n"
                   "get2\nadd\nret",
         "truetruefalseobject0"},
        {"NothingToEnumerateOnANumber", "push.i8 5\nput1\npush.i8 0\nput2\nenum.step 1 2\nret", "false"},
        {"NextIndexOfNull", "push.null\npush.i8 0\nenum.next\nret", "0"},
        {"ArrayElements",
         "push.i8 4\npush.i8 5\narray.new 2\nas.any\nput1\npush.i8 0\nput2\npush.i8 0\nput3\nloop:\nmark\nenum.step 1 2\n"
         "br.false done\nget3\nget1\nget2\nenum.value\nadd\nto.int\nput3\nbr loop\ndone:\nget3\nret",
         "9"},
    };
    Check(cases, std::size(cases));
}

// Name 1 is the receiver's class and name 2 is int. On a mismatch is answers false, as gives null,
// and coercion converts where it can (2.5 to 2) or throws 1034; null passes a coercion to a class.
// The late forms take the class from the stack and throw 1041 when the operand is a number or
// null.
TEST_F(InterpreterProperties, TypeTestsAndCasts) {
    const Case cases[] = {
        {"IsIntOfAnInteger", "push.i8 1\nis.named 2\nret", "true"},
        {"IsIntOfAString", "push.str \"1\"\nis.named 2\nret", "false"},
        {"IsOfTheReceiversClass", "get0\nis.named 1\nret", "true"},
        {"AsNamedKeepsAMatch", "get0\nas.named 1\nis.named 1\nret", "true"},
        {"AsNamedGivesNull", "push.str \"s\"\nas.named 1\nret", "null"},
        {"CoerceToInt", "push.double 2.5\nas.type 2\nret", "2"},
        {"CoerceToAClassRefusesOthers", "push.str \"s\"\nas.type 1\nret", "Error #1034", kErrCoerce},
        {"CoerceNullToAClass", "push.null\nas.type 1\nret", "null"},
        {"IsLateOfANonClass", "push.i8 1\npush.i8 2\nis.late\nret", "Error #1041", kErrNotAClass},
        {"AsLateOfANonClass", "push.i8 1\npush.null\nas.late\nret", "Error #1041", kErrNotAClass},
    };
    Check(cases, std::size(cases));
}

// Activation slots come from the body's traits and a catch scope's variable from the handler
// entry. Neither is set on creation: untyped slots and the catch variable read as undefined, and a
// Number slot as NaN.
TEST_F(InterpreterProperties, ActivationAndCatchScopes) {
    // The entry's variable is name 8, which the code reads as ::x.
    const char* const handler = "    handler from=start to=end target=catch type=0 var=8\n";
    // In the catch case the handler starts with "e" on the stack. The new scope is duplicated, one
    // copy is pushed as a scope, and swap puts the other below "e" so that prop.set stores it;
    // reading x through scope.get 0 shows that both copies are the same object. The last case runs
    // catch.new 0 in plain code, with nothing thrown, to see the variable before any write.
    const Case cases[] = {
        {"ActivationSlots", "activation.new\ndup\npush.i8 4\nslot.set 1\nslot.get 1\nret", "4", 0, "flags=0x02", "",
         "    trait slot name=8 id=1 type=2\n"},
        {"CatchScopeHoldsTheVariable",
         "start:\npush.str \"e\"\nthrow\nend:\ncatch:\ncatch.new 0\ndup\nscope.push\nswap\nprop.set ::x\nscope.get 0\n"
         "prop.get ::x\nret",
         "e", 0, "", handler},
        {"ActivationUntypedSlotStartsUndefined", "activation.new\nslot.get 1\nret", "undefined", 0, "flags=0x02", "",
         "    trait slot name=8 id=1\n"},
        {"ActivationNumberSlotStartsNaN", "activation.new\nslot.get 1\nret", "NaN", 0, "flags=0x02", "",
         "    trait slot name=8 id=1 type=3\n"},
        {"CatchScopeVariableStartsUndefined", "start:\nnop\nend:\ncatch.new 0\nprop.get ::x\nret\ncatch:\nret",
         "undefined", 0, "", handler},
    };
    Check(cases, std::size(cases));
}

#undef OBJECT_AB

}  // namespace
}  // namespace qvx
