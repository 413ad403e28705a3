// What the program shows and does, as the tests check it: the test toolkit's
// facts (tests/common/testkit/facts.py), the one place for each, read from there
// by Python itself, so that nothing here repeats them.
import {execFileSync} from 'node:child_process';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const file = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'common', 'testkit', 'facts.py');
// The file alone, without the toolkit it belongs to: it imports nothing of it.
const program = `
import importlib.util, json, sys
spec = importlib.util.spec_from_file_location("facts", sys.argv[1])
facts = importlib.util.module_from_spec(spec)
spec.loader.exec_module(facts)
print(json.dumps({name: value for name, value in vars(facts).items() if name.isupper()}))
`;
const facts = JSON.parse(execFileSync('/usr/bin/python3', ['-c', program, file], {encoding: 'utf8'}));

export const {TITLE, CLIENT, BOX_CAPTION, BOX_TEXT, MODULE_NAME} = facts;
