import {
  Button,
  CardHeader,
  Grid2 as Grid,
  Table,
  TableBody,
  TableCell,
  TableContainer,
  TableHead,
  TableRow,
  TextField,
} from "@mui/material";
import { useNavigate } from "react-router-dom";
import { useClient, useLog } from "../client/context";
import { useDiagnose } from "../client/hooks";
import type { SpeechFeatures, VoiceInfo } from "../client/types";
import { FormRow, FormTable } from "../components/FormTable";
import { Page, Panel } from "../components/layout";

export function ReadOnlyField({ title, value }: { title: string; value: string }) {
  return (
    <FormRow label={title}>
      <TextField variant="outlined" fullWidth disabled value={value} slotProps={{ htmlInput: { "aria-label": title } }} />
    </FormRow>
  );
}

export function VoiceRow({ voice }: { voice: VoiceInfo }) {
  return (
    <TableRow>
      <TableCell> {voice.name} </TableCell>
      <TableCell> {voice.id} </TableCell>
      <TableCell> {voice.language} </TableCell>
      <TableCell> {voice.gender ?? ""} </TableCell>
    </TableRow>
  );
}

const FEATURES: (keyof SpeechFeatures)[] = [
  "getVoice",
  "isSpeaking",
  "pitch",
  "rate",
  "stop",
  "utteranceCallbacks",
  "voice",
  "volume",
];

export function DiagnosisScreen() {
  const client = useClient();
  const log = useLog();
  const navigate = useNavigate();
  const { data, error } = useDiagnose();
  if (error) throw log.error(error);
  if (!data) return null;
  return (
    <Page title="環境の詳細">
      <Grid container direction="column" spacing={1}>
        <Panel>
          <CardHeader title="バージョン情報" />
          <FormTable sx={{ pr: 2 }}>
            <ReadOnlyField title="Version" value={data.version} />
          </FormTable>
        </Panel>
        <Panel>
          <CardHeader title="読み上げで使用可能な項目" />
          <FormTable sx={{ pr: 2 }}>
            {FEATURES.map((feature) => (
              <ReadOnlyField key={feature} title={feature} value={data.ttsFeature[feature] ? "true" : "false"} />
            ))}
          </FormTable>
        </Panel>
        <Panel>
          <CardHeader title="インストールされている音声の種類" />
          <TableContainer sx={{ maxHeight: "20vh" }}>
            <Table stickyHeader aria-label="インストールされている音声の種類">
              <TableHead>
                <TableRow>
                  {["Name", "ID", "Language", "Gender"].map((header) => (
                    <TableCell key={header} align="left">
                      {header}
                    </TableCell>
                  ))}
                </TableRow>
              </TableHead>
              <TableBody>
                {data.ttsVoices.map((voice) => (
                  <VoiceRow key={voice.id} voice={voice} />
                ))}
              </TableBody>
            </Table>
          </TableContainer>
        </Panel>
        <Panel>
          <CardHeader title="その他" />
          <FormTable sx={{ pr: 2 }}>
            <FormRow label="Devtool の表示">
              <Button variant="outlined" fullWidth onClick={() => void client.toggleDevtools().catch((failure) => console.error(failure))}>
                切り替える
              </Button>
            </FormRow>
            <FormRow label="API呼び出しのエラー">
              <Button
                variant="contained"
                color="error"
                fullWidth
                onClick={() => void client.returnError({}).catch(() => {})}
              >
                発生させる
              </Button>
            </FormRow>
            <FormRow label="レンダリング中のエラー">
              <Button variant="contained" color="error" fullWidth onClick={() => navigate("/error_test")}>
                発生させる
              </Button>
            </FormRow>
          </FormTable>
        </Panel>
        <div>
          <Button variant="outlined" onClick={() => navigate("/config")}>
            {" Back "}
          </Button>
        </div>
      </Grid>
    </Page>
  );
}
